#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/Geometry.h"

namespace toolkit {

// Parsers for attribute values of the layout syntax. Malformed input never
// throws: the parsers answer a neutral value (false, 0, an empty rectangle).

// "true" (any case) or "1".
bool ParseBool(std::string_view value);
// Leading decimal digits with an optional sign; 0 when there are none.
int ParseInt(std::string_view value);
// "#AARRGGBB"; "#RRGGBB" is taken as opaque. 0 for malformed text.
Color ParseColor(std::string_view value);
// "l,t,r,b"; missing trailing numbers are 0 ("0,90" gives 0,90,0,0). A single
// number is NOT repeated: use ParseBorderSize for that form.
Rect ParseRect(std::string_view value);
// "n" gives n on all four sides, otherwise as ParseRect.
Rect ParseBorderSize(std::string_view value);
// "cx,cy"; a single number gives cx = cy.
Size ParseSize(std::string_view value);
// Splits on a separator; empty pieces are kept.
std::vector<std::string> Split(std::string_view text, char separator);
// The attribute-list form of <Default value="..."/>: name="value" pairs, the
// value quoted with double quotes. Broken tails are ignored.
std::vector<std::pair<std::string, std::string>> ParseAttributeList(std::string_view text);

}  // namespace toolkit
