/*
 * Rebuilds an item path from its non-empty segments, so "\skin\.\\a.png" becomes "skin/a.png".
 */
#include "toolkit/SkinPackage.h"

#include "toolkit/AttributeParser.h"

namespace toolkit {

std::string NormalizeSkinPath(std::string_view path) {
    std::string unified(path);
    for (char& c : unified) {
        if (c == '\\') c = '/';
    }
    std::string out;
    for (const auto& segment : Split(unified, '/')) {
        if (segment.empty() || segment == ".") continue;
        // Refused wherever it stands: even "a/../b" gives an empty result.
        if (segment == "..") return {};
        if (!out.empty()) out += '/';
        out += segment;
    }
    return out;
}

}  // namespace toolkit
