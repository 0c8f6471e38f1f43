#pragma once
#include <map>
#include <string>
#include <string_view>

namespace toolkit {

// The texts of the named controls of a layout text, the first control of each
// name in tree order: what a window of that layout finds by name. Includes
// find no file. Empty when the text is no layout; name is the file's name in
// the log.
std::map<std::string, std::string> LayoutTexts(std::string_view xml, std::string_view name);

}  // namespace toolkit
