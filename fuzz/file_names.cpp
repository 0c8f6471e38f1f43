// Names taken from service answers that become local paths: sub-program file
// names and banner images. None may leave its folder.
#include <string>

#include "FuzzSupport.h"
#include "queries/DataService.h"
#include "queries/RegionCheck.h"
#include "queries/SubProgramInfo.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first line becomes p[0] and all the rest p[1], which may hold further newlines; without
    // a newline p[1] is empty.
    const auto p = fuzz::SplitInput(std::string_view(reinterpret_cast<const char*>(data), size), "\n", 2);
    const std::string name = queries::SubProgramFileName(p[0], p[1]);
    // The name is built from raw input and may be unsafe, so the checks apply only once the filter
    // accepts it.
    if (queries::IsSafeFileName(name)) {
        FUZZ_CHECK(name.find('/') == std::string::npos);
        FUZZ_CHECK(name != "." && name != "..");
    }
    (void)queries::SymbolOfFileName(p[0]);
    (void)queries::GetRnclid(p[1]);
    if (queries::IsSafeRelativeFolder(p[1])) {
        FUZZ_CHECK(p[1].empty() || p[1][0] != '/');
        FUZZ_CHECK(p[1] != ".." && p[1].find("../") == std::string::npos);
    }
    const std::string folder = "/work/folder";
    // No filter runs first here: whatever p[0] holds, the result must be one plain name below
    // folder. The slash search starts at 13, just past the folder's own separator at index 12.
    const std::string banner = queries::BannerFilePath(folder, 3, p[0]);
    FUZZ_CHECK(banner.rfind(folder + "/", 0) == 0);
    FUZZ_CHECK(banner.find('/', folder.size() + 1) == std::string::npos);
    FUZZ_CHECK(banner.find("..") == std::string::npos);
    (void)queries::DecodeBase64(p[0]);
    return 0;
}
