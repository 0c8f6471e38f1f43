// Raw header text of a download answer: the lines the engine reads.
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "download/HeaderText.h"

using namespace download_detail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (std::string_view name : {"Content-Length:", "Content-Range:", "Location:", "ETag:", "Last-Modified:"}) {
        size_t from = 0;
        // Follows at most 64 matches per name, which bounds the work on input that repeats a
        // header many times.
        for (int guard = 0; guard < 64; ++guard) {
            const size_t at = FindHeaderLine(text, name, from);
            if (at == std::string_view::npos) break;
            // A match is a line start that carries the name.
            FUZZ_CHECK(at < text.size());
            FUZZ_CHECK(at == 0 || text[at - 1] == '\n');
            FUZZ_CHECK(StartsWithNoCase(text.substr(at), name));
            const std::string line = TextToLineEnd(text, at);
            FUZZ_CHECK(line.size() <= text.size() - at);
            FUZZ_CHECK(line.find('\n') == std::string::npos);
            // substr throws when the line is shorter than the name, so this relies on the whole
            // name having matched at this position.
            const std::string value = Trim(std::string_view(line).substr(name.size()));
            // Holds for non-numeric values too, since ETag and Location lines also reach it.
            FUZZ_CHECK(ParseLeadingInt64(value) >= 0);
            // Moves one byte past the match; starting again at the match itself would find the
            // same line.
            from = at + 1;
        }
    }
    return 0;
}
