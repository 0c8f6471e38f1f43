/*
 * Builds what a program under test needs to talk to the simulator: the text of its settings file,
 * and the simulator state that offers one package for download. The settings take their port from
 * a running simulator, so the SimServer must exist first.
 */
#include <openssl/evp.h>

#include <fstream>

#include "support/SimServer.h"

namespace sim {

namespace {

std::string Base64(const std::string& text) {
    // EVP_EncodeBlock writes four characters for each started group of three bytes, plus a NUL: 4
    // bytes of text need 4 * 2 + 1 = 9, and resizing to the returned 8 cuts the NUL off.
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    out.resize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                               reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size())));
    return out;
}

}  // namespace

std::string ProgramSettingsFor(const SimServer& sim, const std::string& settingsLines, const std::string& caFile) {
    const std::string base = sim.BaseUrl();
    const std::string host = "127.0.0.1:" + std::to_string(sim.Port());
    // The next section header follows settingsLines directly, so it must be empty or end with a
    // newline.
    return "[Settings]\nTestEnv=1\n" + settingsLines + "[Endpoints]\nUpdateHost=" + host + "\nDataServiceHost=" + host +
           "\nDataServiceTestHost=" + host +
           "\nDataServiceScheme=http\nDataSignKey=0123456789abcdef\nGeoJsonUrlBase64=" + Base64(base + "/geo/json") +
           "\nGeoCsvUrl=" + base + "/geo/csv\nKitServiceHost=" + host + "\nKitServiceHostAlt=" + host +
           "\nKitServiceScheme=http\nServiceAddressFileUrl=" + base +
           "/downloads/service/softwarelog.txt\nUserServiceBaseUrl=" + base + "\nDataCollectorUrl=" + base +
           "/collector\nTestCollectorUrl=" + base + "/collector\nGa4CollectUrl=" + base +
           "/g/collect\nAlertExceptionUrl=" + base + "/api/exception/send\nCaFile=" + caFile +
           "\nSignerCaFile=" + caFile + "\n";
}

void ServeSamplePackage(SimServer& sim, const std::string& packagePath) {
    sim.AddRealFile("/arbelo/ArbeloPictureReader_setup.exe", packagePath);
    std::ifstream md5File(packagePath + ".md5");
    std::string md5;
    // Extraction stops at whitespace, so a digest followed by a file name yields the digest alone.
    md5File >> md5;
    Json::Value info;
    info["Software_id"] = 1207;
    info["Software_name"] = "Arbelo Picture Reader";
    info["Software_version"] = "3.2.1";
    info["Process_name"] = "ArbeloPictureReader";
    info["Md5"] = md5;
    info["Download_url"] = "{base}/arbelo/ArbeloPictureReader_setup.exe";
    info["Extra_download_url"] = "{base}/arbelo/ArbeloPictureReader_setup.exe";
    sim.Control("download_info", info);
}

}  // namespace sim
