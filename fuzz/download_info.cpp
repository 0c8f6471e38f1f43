// The update server's answer: the Downloader element cut from the body and
// parsed into the settings.
#include <string>

#include "FuzzSupport.h"
#include "config/CConfigure.h"
#include "queries/DownloadInfo.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const std::string element = queries::CutDownloaderElement(body);
    if (!element.empty()) {
        // The cut has to be an unaltered slice of the body that begins at the opening tag.
        FUZZ_CHECK(body.find(element) != std::string::npos);
        FUZZ_CHECK(element.rfind("<Downloader", 0) == 0);
    }
    CConfigure config;
    // When the cut comes back empty the whole body is stored instead, so text without an element
    // still reaches the parser.
    config.SetRawAnswer(element.empty() ? body : element);
    const int state = queries::ParseDownloadInfo(config)->state;
    FUZZ_CHECK(state == CConfigure::kNoDownloadInfo || state == CConfigure::kDownloadInfoPresent);
    // Runs in either state, so printing also meets settings left without download info.
    config.printContent();
    return 0;
}
