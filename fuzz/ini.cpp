// The INI rules of the test settings file. Input: section, key, then the text,
// separated by "\n--\n".
#include <string>

#include "FuzzSupport.h"
#include "config/TestSettings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto p = fuzz::SplitInput(std::string_view(reinterpret_cast<const char*>(data), size), "\n--\n", 3);
    const auto value = FuntionImpl::FindIniString(p[2], p[0], p[1]);
    if (value) {
        // A value is one line of the file.
        FUZZ_CHECK(value->find('\n') == std::string::npos);
        FUZZ_CHECK(value->size() <= p[2].size());
        (void)FuntionImpl::ParseIniInt(*value, 7);
    }
    (void)FuntionImpl::ParseIniInt(p[2], -1);
    const std::string path = fuzz::ScratchFolder() + "/qv_downloader.cfg";
    fuzz::WriteFile(path, p[2]);
    FUZZ_CHECK(FuntionImpl::ReadIniString(path, p[0], p[1]) == value);
    return 0;
}
