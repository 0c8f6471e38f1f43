/*
 * Both functions walk a template once from left to right, turn "%%" into "%", put the value in
 * place of the first matching conversion and copy the rest as it stands.
 */
#include "ui/TextFormat.h"

#include <cstdio>
#include <cstring>

namespace ui {

std::string FormatTemplate(const std::string& text, double value) {
    std::string out;
    bool filled = false;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '%') {
            out += text[i++];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        // j only looks ahead over flags, width and precision; if the conversion is refused, i
        // still points at the '%', which is then copied as text.
        size_t j = i + 1;
        while (j < text.size() && std::strchr("-+ #0", text[j]) != nullptr) ++j;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
        if (j < text.size() && text[j] == '.') {
            ++j;
            while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
        }
        // Length modifiers and '*' are not skipped above, so they fail here and snprintf gets a
        // conversion that takes just one double. "%0.f%%" with 41.7 gives "42", then "%%" adds the
        // "%".
        if (!filled && j < text.size() && std::strchr("fFeEgG", text[j]) != nullptr && j - i < 16) {
            char buffer[512];
            std::snprintf(buffer, sizeof buffer, text.substr(i, j - i + 1).c_str(), value);
            out += buffer;
            filled = true;
            i = j + 1;
            continue;
        }
        out += text[i++];
    }
    return out;
}

std::string FillTemplate(const std::string& text, const std::string& value) {
    std::string out;
    bool filled = false;
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '%' || i + 1 >= text.size()) {
            out += text[i++];
        } else if (text[i + 1] == '%') {
            out += '%';
            i += 2;
        } else if (!filled && (text[i + 1] == 's' || text[i + 1] == 'S')) {
            // The value goes straight to the output and is not scanned, so percent signs inside it
            // survive.
            out += value;
            filled = true;
            i += 2;
        } else if (!filled && text.compare(i + 1, 2, "ls") == 0) {
            out += value;
            filled = true;
            i += 3;
        } else {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace ui
