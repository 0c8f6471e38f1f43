/*
 * Adds the selected state and its look to a button, with both the layout and SetSelected going
 * through SetAttribute.
 */
#include "toolkit/Button.h"

#include "toolkit/AttributeParser.h"

namespace toolkit {

void Option::SetAttribute(const std::string& name, const std::string& value) {
    Button::SetAttribute(name, value);
    if (name == "selected") selected_ = ParseBool(value);
    else if (name == "group") group_ = value;
    else if (name == "selectedimage") selectedImage_ = value;
    else if (name == "selectedbkcolor") selectedBkColor_ = ParseColor(value);
    else if (name == "selectedtextcolor") selectedTextColor_ = ParseColor(value);
}

// Taking the attribute path hands the text to the base classes too, as if a layout had set it.
void Option::SetSelected(bool selected) { SetAttribute("selected", selected ? "true" : "false"); }

}  // namespace toolkit
