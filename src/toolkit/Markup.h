#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/Geometry.h"

namespace toolkit {

// The look of one stretch of marked-up text.
struct TextStyle {
    int font = -1;               // font id; -1 = the control's font
    std::optional<Color> color;  // ARGB; none = the control's text colour
    bool underline = false, bold = false, italic = false;
    int link = -1;           // link index within the text, -1 = no link
    std::string linkTarget;  // "{a target}"; empty for a bare "{a}"
    bool operator==(const TextStyle&) const = default;
};

enum class RunKind { Text, LineBreak, ParagraphStart, ParagraphEnd };

struct MarkupRun {
    RunKind kind = RunKind::Text;
    std::string text;  // Text runs only
    TextStyle style;
    bool operator==(const MarkupRun&) const = default;
};

// Parses the rich-text markup of texts: {f n}..{/f} font, {c #RRGGBB}..{/c}
// colour, {a}..{/a} link (numbered 0, 1, ... in order), {u}..{/u}
// underline, {b}/{i} bold and italic, {n} line break, {p}..{/p} paragraph.
// A closing tag without its opening one is ignored; an unknown or unfinished
// tag is kept as text. Adjacent runs of the same style are merged.
std::vector<MarkupRun> ParseMarkup(std::string_view text);

// Number of links ({a}) in the text.
int CountLinks(std::string_view text);

// The text without markup; line breaks and paragraph ends become "\n".
std::string MarkupToPlainText(std::string_view text);

}  // namespace toolkit
