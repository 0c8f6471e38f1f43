#pragma once
#include <string>

namespace ui {

// Fills the first floating-point conversion of a language file's template
// ("%0.f%%", "%.1fGB") with value; "%%" gives "%". Any other conversion is
// copied as text, so a template can never read arguments that are not there.
std::string FormatTemplate(const std::string& text, double value);
// Fills the first string conversion of a template ("%s", "%ls", "%S") with
// value; "%%" gives "%". A template without one is the text unchanged.
std::string FillTemplate(const std::string& text, const std::string& value);

}  // namespace ui
