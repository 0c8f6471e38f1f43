// The data service's answers: privacy links and banners, read from one body
// both ways, then stored as the queries store them.
#include <string>

#include "FuzzSupport.h"
#include "config/CConfigure.h"
#include "queries/DataService.h"
#include "queries/QueryHttp.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    Json::Value root;
    std::string errors;
    if (queries::CheckAnswer(body, root, errors) != queries::AnswerCheck::kUsable) return 0;

    CConfigure config;
    for (const queries::PrivacyLinks& links : queries::ParsePrivacyLinks(root)) {
        // The window opens these: nothing but web addresses.
        FUZZ_CHECK(links.privacy.empty() || queries::IsHttpUrl(links.privacy));
        FUZZ_CHECK(links.license.empty() || queries::IsHttpUrl(links.license));
        FUZZ_CHECK(links.seen.size() <= size);
        config.SetLinks(links.langCode, links.privacy, links.license);
        const std::string privacy = config.GetPrivacyLink(links.langCode);
        FUZZ_CHECK(privacy.empty() || queries::IsHttpUrl(privacy));
    }

    const std::string folder = "/work/folder";
    const auto banners = queries::ParseBanners(root);
    FUZZ_CHECK(banners.size() <= queries::kMaxBanners);
    for (const BannerRecord& banner : banners) {
        FUZZ_CHECK(banner.jumpUrl.empty() || queries::IsHttpUrl(banner.jumpUrl));
        const std::string path = queries::BannerFilePath(folder, banner.sort, banner.bannerUrl);
        // The image lands directly in the working folder.
        FUZZ_CHECK(path.rfind(folder + "/", 0) == 0);
        FUZZ_CHECK(path.find('/', folder.size() + 1) == std::string::npos);
        FUZZ_CHECK(path.find("..") == std::string::npos);
        config.SetBanner(banner.sort, banner);
    }
    FUZZ_CHECK(config.GetBanners().size() <= banners.size());
    return 0;
}
