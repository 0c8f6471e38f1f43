/*
 * Turns the text of layout attributes into flags, numbers, colours, rectangles and name/value
 * pairs. The functions share no state, and each result depends on its argument alone. The
 * rectangle and size parsers split the text at commas and send each piece through ParseInt, which
 * trims for itself, so "1, 2" reads like "1,2".
 */
#include "toolkit/AttributeParser.h"

#include <cctype>
#include <cstdlib>

#include "text/Text.h"

namespace toolkit {
namespace {

std::vector<int> ParseInts(std::string_view value) {
    std::vector<int> out;
    for (const auto& piece : Split(value, ',')) out.push_back(ParseInt(piece));
    return out;
}

}  // namespace

bool ParseBool(std::string_view value) {
    const std::string trimmed = text::Trim(value);
    return trimmed == "1" || text::EqualNoCase(trimmed, "true");
}

// Reading stops at the first character that is not a digit: " -12px" gives -12. Only one sign is
// taken, so "--5" gives 0.
int ParseInt(std::string_view value) {
    const std::string trimmed = text::Trim(value);
    // The view now points into trimmed, which therefore has to live as long as value is read.
    value = trimmed;
    bool negative = false;
    if (!value.empty() && (value.front() == '-' || value.front() == '+')) {
        negative = value.front() == '-';
        value.remove_prefix(1);
    }
    long long n = 0;
    for (char c : value) {
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        n = n * 10 + (c - '0');
        if (n > 0x7fffffff) break;  // keeps absurd numbers from overflowing
    }
    // The loop can leave n above the int range, so it is capped before the cast. Results span
    // -2147483647 to 2147483647.
    if (n > 0x7fffffff) n = 0x7fffffff;
    return static_cast<int>(negative ? -n : n);
}

Color ParseColor(std::string_view value) {
    const std::string trimmed = text::Trim(value);
    value = trimmed;
    if (!value.empty() && value.front() == '#') value.remove_prefix(1);
    // Other lengths are refused, so the short form "#FFF" gives 0.
    if (value.size() != 6 && value.size() != 8) return 0;
    Color c = 0;
    for (char ch : value) {
        int digit;
        if (ch >= '0' && ch <= '9') digit = ch - '0';
        else if (ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F') digit = ch - 'A' + 10;
        else return 0;
        // Each digit moves the earlier ones up four bits: "#102030" builds 0x102030, and the alpha
        // added below makes it 0xFF102030.
        c = (c << 4) | static_cast<Color>(digit);
    }
    if (value.size() == 6) c |= 0xFF000000u;
    return c;
}

Rect ParseRect(std::string_view value) {
    auto n = ParseInts(value);
    // Pads a short list with zeros and drops numbers beyond the fourth.
    n.resize(4, 0);
    return Rect{n[0], n[1], n[2], n[3]};
}

Rect ParseBorderSize(std::string_view value) {
    if (text::Trim(value).find(',') == std::string::npos) {
        int v = ParseInt(value);
        return Rect{v, v, v, v};
    }
    return ParseRect(value);
}

Size ParseSize(std::string_view value) {
    auto n = ParseInts(value);
    if (n.empty()) return {};
    if (n.size() == 1) return Size{n[0], n[0]};
    return Size{n[0], n[1]};
}

std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t pos = text.find(separator, start);
        if (pos == std::string_view::npos) {
            // The rest counts as a piece even when empty: "a," gives "a" and "", and empty text
            // gives one empty piece.
            out.emplace_back(text.substr(start));
            break;
        }
        out.emplace_back(text.substr(start, pos - start));
        start = pos + 1;
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> ParseAttributeList(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        size_t eq = text.find('=', i);
        if (eq == std::string_view::npos) break;
        std::string name = text::Trim(text.substr(i, eq - i));
        size_t open = eq + 1;
        while (open < text.size() && std::isspace(static_cast<unsigned char>(text[open]))) ++open;
        // Leaving the loop here keeps the pairs already collected.
        if (open >= text.size() || text[open] != '"') break;
        size_t close = text.find('"', open + 1);
        if (close == std::string_view::npos) break;
        if (!name.empty()) out.emplace_back(std::move(name), std::string(text.substr(open + 1, close - open - 1)));
        i = close + 1;
    }
    return out;
}

}  // namespace toolkit
