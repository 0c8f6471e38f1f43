/*
 * Reads the bar's attributes on top of those of Label, and routes SetValue through the same
 * SetAttribute path.
 */
#include "toolkit/Progress.h"

#include <algorithm>

#include "toolkit/AttributeParser.h"

namespace toolkit {

void Progress::SetAttribute(const std::string& name, const std::string& value) {
    Label::SetAttribute(name, value);
    if (name == "min") min_ = ParseInt(value);
    else if (name == "max") max_ = ParseInt(value);
    else if (name == "value") value_ = ParseInt(value);
    else if (name == "hor") horizontal_ = ParseBool(value);
    else if (name == "forecolor") foreColor_ = ParseColor(value);
}

void Progress::SetValue(int value) {
    // The bounds may be given in reverse, while std::clamp needs low <= high.
    int low = std::min(min_, max_), high = std::max(min_, max_);
    SetAttribute("value", std::to_string(std::clamp(value, low, high)));
}

}  // namespace toolkit
