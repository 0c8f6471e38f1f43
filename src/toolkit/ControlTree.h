#pragma once
#include <functional>
#include <string_view>

#include "toolkit/Control.h"

namespace toolkit {

// Depth-first, parents before children, children in order; the visit may
// stop the walk by returning false.
void WalkControls(Control* root, const std::function<bool(Control&)>& visit);
// The first control of that name in tree order, or null. An empty name finds nothing.
Control* FindControl(Control* root, std::string_view name);

// The control of that name when it is of type T, else null.
template <typename T>
T* FindControlAs(Control* root, std::string_view name) {
    return dynamic_cast<T*>(FindControl(root, name));
}

}  // namespace toolkit
