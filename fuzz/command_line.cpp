// The Windows-rules command-line splitter used to start programs.
#include <string>

#include "FuzzSupport.h"
#include "platform/Processes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const auto words = platform::SplitCommandLine(line);
    size_t bytes = 0;
    for (const auto& w : words) bytes += w.size();
    // Splitting only removes quotes, blanks and escaping backslashes.
    FUZZ_CHECK(bytes <= size);
    FUZZ_CHECK(words.size() <= size / 2 + 2);
    return 0;
}
