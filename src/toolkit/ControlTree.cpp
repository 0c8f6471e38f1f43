/*
 * Walks a control tree recursively and finds controls by name on top of that walk. A false from
 * the visit passes up through each level of the recursion and ends the whole walk, which is how
 * FindControl stops at its first match.
 */
#include "toolkit/ControlTree.h"

#include "toolkit/Container.h"

namespace toolkit {
namespace {

bool Walk(Control* node, const std::function<bool(Control&)>& visit) {
    if (!visit(*node)) return false;
    if (Container* container = node->AsContainer()) {
        for (int i = 0; i < container->ChildCount(); ++i) {
            if (!Walk(container->ChildAt(i), visit)) return false;
        }
    }
    return true;
}

}  // namespace

void WalkControls(Control* root, const std::function<bool(Control&)>& visit) {
    if (root != nullptr) Walk(root, visit);
}

Control* FindControl(Control* root, std::string_view name) {
    if (name.empty()) return nullptr;
    Control* found = nullptr;
    WalkControls(root, [&](Control& c) {
        if (c.Name() == name) {
            found = &c;
            return false;
        }
        return true;
    });
    return found;
}

}  // namespace toolkit
