// configure.xml of the skin: the labels as the window finds them, read as the
// start-up and the fallback load read them, and the early duplicate check's cut.
#include <string>

#include "FuzzSupport.h"
#include "config/ConfigureLabels.h"
#include "config/DeliveryHost.h"
#include "config/EmbeddedSkin.h"
#include "toolkit/LayoutTexts.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string xml(reinterpret_cast<const char*>(data), size);
    const std::string id = config::CutDownloaderId(xml);
    FUZZ_CHECK(id.size() <= size);

    const config::Labels labels = toolkit::LayoutTexts(xml, "configure/configure.xml");
    ConfigureFields f;
    config::ApplyStartupLabels(labels, f);
    FUZZ_CHECK(f.languages.size() <= size + 1);
    FUZZ_CHECK(f.forbidCountries.size() <= size + 1);
    FUZZ_CHECK(f.extraDownloadUrl.find_first_of("\r\n") == std::string::npos);

    config::ApplyFallbackLabels(labels, f);
    FUZZ_CHECK(f.state == CConfigure::kDownloadInfoPresent && f.loadSource == CConfigure::kLoadedFromFile);
    FUZZ_CHECK(f.downloaderType == 1);
    // At most the two addresses, neither empty nor on a delivery host.
    FUZZ_CHECK(f.directUrls.size() <= 2);
    for (const std::string& url : f.directUrls) FUZZ_CHECK(!url.empty() && !FuntionImpl::IsDeliveryHostUrl(url));
    FUZZ_CHECK(f.downloadUrl.find_first_of("\r\n") == std::string::npos);
    FUZZ_CHECK(f.processName.find_first_of("\r\n") == std::string::npos);
    return 0;
}
