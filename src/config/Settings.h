#pragma once
#include <string>
#include <vector>

namespace config {

// Every host, address, key and CA file the program uses. The compiled-in
// defaults live in Settings.cpp and nowhere else; a maker's brand (Brand.h)
// replaces those it names; the section "Endpoints" of the test settings file
// overrides both (tests and the demo point the program at the local services
// simulator this way), as that file was loaded.
class Settings {
public:
    // Known keys; Get() of any other key logs and answers empty.
    static constexpr const char* kUpdateHost = "UpdateHost";  // download-information query host[:port]
    static constexpr const char* kAliCdnHost = "AliCdnHost";
    static constexpr const char* kAliCdnHostSister = "AliCdnHostSister";
    static constexpr const char* kAwsCdnHost = "AwsCdnHost";
    static constexpr const char* kAlertExceptionUrl = "AlertExceptionUrl";  // error reports outside test mode
    static constexpr const char* kDataServiceHost = "DataServiceHost";
    static constexpr const char* kDataServiceTestHost = "DataServiceTestHost";
    static constexpr const char* kDataServiceScheme = "DataServiceScheme";
    static constexpr const char* kDataSignKey = "DataSignKey";  // 16-character signing constant
    // The geolocation services answer over https, so nobody on the path can
    // choose the user's country; http only when a test settings file says so.
    static constexpr const char* kGeoJsonUrlBase64 = "GeoJsonUrlBase64";  // kept encoded, decoded per use
    static constexpr const char* kKitServiceHost = "KitServiceHost";
    static constexpr const char* kKitServiceHostAlt = "KitServiceHostAlt";  // kit service of the alternative sites
    static constexpr const char* kKitServiceScheme = "KitServiceScheme";
    static constexpr const char* kServiceAddressFileUrl = "ServiceAddressFileUrl";
    static constexpr const char* kUserServiceBaseUrl = "UserServiceBaseUrl";
    static constexpr const char* kGeoCsvUrl = "GeoCsvUrl";
    static constexpr const char* kDataCollectorUrl = "DataCollectorUrl";
    static constexpr const char* kTestCollectorUrl = "TestCollectorUrl";
    static constexpr const char* kGa4CollectUrl = "Ga4CollectUrl";
    static constexpr const char* kGa4MeasurementId = "Ga4MeasurementId";
    static constexpr const char* kGa4ChannelTags = "Ga4ChannelTags";  // site id to channel tag, see report/ReportText.h
    static constexpr const char* kCaFile = "CaFile";                  // extra CAs for TLS; empty: system store only
    static constexpr const char* kSignerCaFile = "SignerCaFile";      // extra code-signing anchor; empty: built-in only

    static std::string Get(const std::string& key);
    // The brand's value, else the compiled-in one: what holds without a test
    // settings file.
    static std::string Default(const std::string& key);
    static std::vector<std::string> Keys();
};

}  // namespace config
