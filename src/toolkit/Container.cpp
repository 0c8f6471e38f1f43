/*
 * Keeps an owned, ordered list of child controls and the layout settings that go with it. Adding a
 * child links it to its parent and window before it is stored; removing one informs the window,
 * destroys the child and then lets the subclass adjust through OnChildRemoved. TabLayout builds on
 * this to keep one page selected as pages come and go. Both paths end by marking the layout dirty.
 */
#include "toolkit/Container.h"

#include <algorithm>

#include "toolkit/AttributeParser.h"
#include "toolkit/Window.h"

namespace toolkit {

bool Container::HasInterface(std::string_view name) const { return name == "Container" || Control::HasInterface(name); }

// The base call stores the text and marks the layout dirty; the branches here only set fields.
// Unknown alignment words fall back to left or top.
void Container::SetAttribute(const std::string& name, const std::string& value) {
    Control::SetAttribute(name, value);
    if (name == "inset") inset_ = ParseRect(value);
    else if (name == "childpadding") childPadding_ = ParseInt(value);
    else if (name == "childalign") {
        childAlign_ = value == "center" ? HAlign::Center : value == "right" ? HAlign::Right : HAlign::Left;
    } else if (name == "childvalign") {
        childVAlign_ = value == "vcenter" || value == "center" ? VAlign::Center
                       : value == "bottom"                     ? VAlign::Bottom
                                                               : VAlign::Top;
    } else if (name == "vscrollbar") vscroll_ = ParseBool(value);
    else if (name == "hscrollbar") hscroll_ = ParseBool(value);
}

Control* Container::ChildAt(int index) const {
    if (index < 0 || index >= ChildCount()) return nullptr;
    return children_[static_cast<size_t>(index)].get();
}

// Compares addresses without reading through child, so null simply gives -1.
int Container::IndexOf(const Control* child) const {
    for (int i = 0; i < ChildCount(); ++i) {
        if (children_[static_cast<size_t>(i)].get() == child) return i;
    }
    return -1;
}

Control* Container::Add(std::unique_ptr<Control> child) { return AddAt(std::move(child), ChildCount()); }

Control* Container::AddAt(std::unique_ptr<Control> child, int index) {
    if (!child) return nullptr;
    // With three children, -1 inserts at the front and 99 at the end.
    index = std::clamp(index, 0, ChildCount());
    child->parent_ = this;
    child->AttachWindow(GetWindow());
    // The move below empties child, so the pointer to return is taken first.
    Control* raw = child.get();
    children_.insert(children_.begin() + index, std::move(child));
    raw->NeedUpdate();
    NeedUpdate();
    return raw;
}

bool Container::RemoveAt(int index) {
    if (index < 0 || index >= ChildCount()) return false;
    // The window must hear of the child while it still exists, because erase destroys it.
    if (GetWindow() != nullptr) GetWindow()->ForgetControl(ChildAt(index));
    children_.erase(children_.begin() + index);
    // The child is already gone and the count lowered; index is the place it had.
    OnChildRemoved(index);
    NeedUpdate();
    return true;
}

void Container::RemoveAll() {
    while (ChildCount() > 0) RemoveAt(ChildCount() - 1);
}

void Container::SetInset(const Rect& inset) {
    // Written as attribute text so that GetAttribute and inset_ agree and the layout is marked
    // dirty.
    SetAttribute("inset", std::to_string(inset.left) + "," + std::to_string(inset.top) + "," +
                              std::to_string(inset.right) + "," + std::to_string(inset.bottom));
}

bool VerticalLayout::HasInterface(std::string_view name) const {
    return name == "VerticalLayout" || Container::HasInterface(name);
}

bool HorizontalLayout::HasInterface(std::string_view name) const {
    return name == "HorizontalLayout" || Container::HasInterface(name);
}

bool TabLayout::HasInterface(std::string_view name) const {
    return name == "TabLayout" || Container::HasInterface(name);
}

void TabLayout::SetAttribute(const std::string& name, const std::string& value) {
    Container::SetAttribute(name, value);
    // Pages may not exist yet while the layout is read, so no range check.
    if (name == "selectedid") selected_ = ParseInt(value);
}

int TabLayout::SelectedIndex() const {
    if (ChildCount() == 0) return -1;
    // The stored number may lie outside the pages: 5 with three pages selects page 2.
    return std::clamp(selected_, 0, ChildCount() - 1);
}

bool TabLayout::SelectItem(int index) {
    if (index < 0 || index >= ChildCount()) return false;
    SetAttribute("selectedid", std::to_string(index));
    return true;
}

bool TabLayout::IsChildShown(const Control* child) const {
    int index = IndexOf(child);
    // A control that is not a direct child counts as shown, as this container has no say over it.
    return index < 0 || index == SelectedIndex();
}

void TabLayout::OnChildRemoved(int index) {
    // Later pages move down one: with page 2 selected, removing page 0 makes it 1. Removing the
    // selected page keeps the number, so the next page takes its place, or the new last one
    // through the clamp in SelectedIndex.
    if (index < selected_) --selected_;
}

}  // namespace toolkit
