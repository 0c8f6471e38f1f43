/*
 * Answers a named setting from three layers, the first that has the key winning. Get asks the
 * "Endpoints" section of the test settings, then Default, which takes the brand's value and last
 * the one in the compiled-in table. The table also fixes the set of known keys, both for Default
 * and for the list that Keys returns. It is built once and not changed afterwards, so looking
 * things up in it needs no lock.
 */
#include "config/Settings.h"

#include <map>

#include "config/Brand.h"
#include "config/TestSettings.h"
#include "log/Log.h"

namespace config {

namespace {
// The compiled-in values. Nothing else in the program names a host or a key.
const std::map<std::string, std::string>& Defaults() {
    // Built on the first call, which the language makes thread-safe, so a static initializer
    // elsewhere can ask for a setting without depending on the order in which globals are built.
    static const std::map<std::string, std::string> table = {
        {Settings::kUpdateHost, "update.corvalight.com"},
        {Settings::kAliCdnHost, "dl-ali.corvalight.com"},
        {Settings::kAliCdnHostSister, "dl-ali.lumetrix.com"},
        {Settings::kAwsCdnHost, "dl-aws.corvalight.com"},
        {Settings::kAlertExceptionUrl, "https://alert.corvalight.com/api/exception/send"},
        {Settings::kDataServiceHost, "data.corvalight.com"},
        {Settings::kDataServiceTestHost, "data-test.corvalight.com"},
        {Settings::kDataServiceScheme, "https"},
        {Settings::kDataSignKey, "Qx7Lm2Vp9Rt4Wz8K"},
        {Settings::kGeoJsonUrlBase64, "aHR0cHM6Ly9nZW8uY29ydmFsaWdodC5jb20vanNvbg=="},
        {Settings::kKitServiceHost, "kit.corvalight.com"},
        {Settings::kKitServiceHostAlt, "kit-alt.corvalight.com"},
        {Settings::kKitServiceScheme, "https"},
        {Settings::kServiceAddressFileUrl, "https://www.corvalight.com/downloads/service/softwarelog.txt"},
        {Settings::kUserServiceBaseUrl, "https://user.corvalight.com"},
        {Settings::kGeoCsvUrl, "https://geo.corvalight.com/csv"},
        {Settings::kDataCollectorUrl, "https://collect.corvalight.com/collect"},
        {Settings::kTestCollectorUrl, "https://collect-test.corvalight.com/collector"},
        {Settings::kGa4CollectUrl, "https://www.google-analytics.com/g/collect"},
        {Settings::kGa4MeasurementId, "G-ARB3L0PR7D"},
        {Settings::kGa4ChannelTags,
         "1=corvalight;3=lumetrix;5=cvstore;7=lmxstore;9=cvblog;11=cvhelp;12=cvforum;15=cvnews;"
         "21=dlharbor;22=filequay|quay-mirror>filequay-mirror|quay-cdn>filequay-cdn;23=apporchard;"
         "24=setupnest;25=wareloft|/app/>wareloft-app;27=bitmeadow;31=progvault|/es/>progvault-es|/jp/>progvault-jp;"
         "33=dlmarina;36=softcanopy;41=techtrellis|trellis.de>techtrellis-de;44=appgrove;"
         "47=toolcove|toolcove.jp>toolcove-jp;52=fileforest|madowaku>fileforest-mado;54=cvalt;"
         "61=partner|pt_alpha>partner-alpha|pt_beta>partner-beta;66=cvvideo;70=cvsocial;77=cvshort;"
         "81=cvcommunity;88=cvletter;93=cvalt2;99=bundle|_bd>bundle-dl"},
        {Settings::kCaFile, ""},
        {Settings::kSignerCaFile, ""},
    };
    return table;
}
}  // namespace

std::string Settings::Default(const std::string& key) {
    const auto& d = Defaults();
    auto it = d.find(key);
    // Tested before the brand is asked: a brand can replace the value of a key in the table, but a
    // key that only the brand names still gives an empty string.
    if (it == d.end()) {
        LOG(INFO) << " Unknown setting: " << key;
        return {};
    }
    // A maker's brand replaces the compiled-in values it names.
    if (const Brand* brand = ProgramBrand()) {
        auto branded = brand->endpoints.find(key);
        if (branded != brand->endpoints.end()) return branded->second;
    }
    return it->second;
}

// A key that is present in the test settings wins even with nothing after its "=": the optional
// then holds an empty string, and that is returned instead of the default. A key that only the
// test settings name is answered too, without the log line in Default.
std::string Settings::Get(const std::string& key) {
    if (auto v = FuntionImpl::ReadTestSetting("Endpoints", key)) return *v;
    return Default(key);
}

std::vector<std::string> Settings::Keys() {
    std::vector<std::string> keys;
    // The map is sorted, so the keys come out in byte order of their names, not in the order of
    // the table's text.
    for (const auto& [k, v] : Defaults()) keys.push_back(k);
    return keys;
}

}  // namespace config
