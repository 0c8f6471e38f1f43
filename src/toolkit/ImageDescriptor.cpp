/*
 * Turns an image attribute's text into an ImageDescriptor, either taking it whole as a path or
 * walking its key='value' pairs from left to right, where a later pair overwrites an earlier one
 * with the same key.
 */
#include "toolkit/ImageDescriptor.h"

#include <algorithm>
#include <cctype>

#include "toolkit/AttributeParser.h"

namespace toolkit {

ImageDescriptor ParseImageDescriptor(std::string_view text) {
    ImageDescriptor d;
    // Both characters must occur for the modifier form, so a path that holds just one of them is
    // still taken as a path.
    if (text.find('=') == std::string_view::npos || text.find('\'') == std::string_view::npos) {
        d.file = std::string(text);
        return d;
    }
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        size_t eq = text.find('=', i);
        if (eq == std::string_view::npos) break;
        std::string_view key = text.substr(i, eq - i);
        while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back()))) key.remove_suffix(1);
        size_t open = text.find('\'', eq);
        if (open == std::string_view::npos) break;
        // For "file='a.png'" eq is 4, open is 5 and close is 11, so the value is the 5 characters
        // from index 6.
        size_t close = text.find('\'', open + 1);
        // A pair without its closing quote ends the walk; the pairs read before it are kept.
        if (close == std::string_view::npos) break;
        std::string_view value = text.substr(open + 1, close - open - 1);
        if (key == "file" || key == "res") d.file = std::string(value);
        else if (key == "source") d.source = ParseRect(value);
        else if (key == "dest") d.dest = ParseRect(value);
        else if (key == "corner") d.corner = ParseRect(value);
        else if (key == "mask") d.mask = ParseColor(value);
        else if (key == "fade") d.fade = std::clamp(ParseInt(value), 0, 255);  // an alpha value
        else if (key == "hole") d.hole = ParseBool(value);
        else if (key == "xtiled") d.xtiled = ParseBool(value);
        else if (key == "ytiled") d.ytiled = ParseBool(value);
        i = close + 1;
    }
    return d;
}

}  // namespace toolkit
