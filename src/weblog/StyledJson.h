#pragma once
#include <json/json.h>

#include <string>

namespace weblog {

// The JSON library's styled form: members sorted by name, one per line,
// tab-indented, UTF-8 kept as it is, followed by a line break.
std::string StyledJson(const Json::Value& value);
// Parses text; false (and out untouched) when it is not JSON.
bool ParseJson(const std::string& text, Json::Value& out);

}  // namespace weblog
