// The rich-text markup of texts shown in the window.
#include <string>

#include "FuzzSupport.h"
#include "toolkit/Markup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto runs = toolkit::ParseMarkup(text);
    // Counted separately from the parse, so the range check below also holds the two functions to
    // the same number of links.
    const int links = toolkit::CountLinks(text);
    FUZZ_CHECK(links >= 0);
    size_t textBytes = 0;
    for (const auto& run : runs) {
        // Link numbers start at 0 and -1 is allowed as well: two links permit -1, 0 and 1, and no
        // links only -1.
        FUZZ_CHECK(run.style.link >= -1 && run.style.link < links);
        if (run.kind != toolkit::RunKind::Text) FUZZ_CHECK(run.text.empty());
        textBytes += run.text.size();
    }
    // Markup only takes text away.
    FUZZ_CHECK(textBytes <= size);
    FUZZ_CHECK(toolkit::MarkupToPlainText(text).size() <= size + runs.size());
    return 0;
}
