/*
 * Applies layout attributes to the two text entry controls. Each hands every attribute to its base
 * class first and then picks out the names it keeps itself, so a name unknown here has still
 * reached the base.
 */
#include "toolkit/Edit.h"

#include "toolkit/AttributeParser.h"

namespace toolkit {

void Edit::SetAttribute(const std::string& name, const std::string& value) {
    Label::SetAttribute(name, value);
    if (name == "readonly") readOnly_ = ParseBool(value);
    else if (name == "password") password_ = ParseBool(value);
    else if (name == "maxchar") maxChars_ = ParseInt(value);
}

void RichEdit::SetAttribute(const std::string& name, const std::string& value) {
    Control::SetAttribute(name, value);
    if (name == "readonly") readOnly_ = ParseBool(value);
    else if (name == "multiline") multiLine_ = ParseBool(value);
    else if (name == "vscrollbar") vscroll_ = ParseBool(value);
    else if (name == "inset") inset_ = ParseRect(value);
}

}  // namespace toolkit
