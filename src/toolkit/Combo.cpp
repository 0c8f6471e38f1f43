/*
 * Implements a drop-down list whose selection lives in its items. Each item holds its own selected
 * flag, and the combo finds the selection by scanning its children, so it has no index to keep in
 * step when items come or go.
 */
#include "toolkit/Combo.h"

#include "toolkit/AttributeParser.h"

namespace toolkit {

void ListLabelElement::SetAttribute(const std::string& name, const std::string& value) {
    Label::SetAttribute(name, value);
    if (name == "selected") selected_ = ParseBool(value);
}

void Combo::SetAttribute(const std::string& name, const std::string& value) {
    Container::SetAttribute(name, value);
    if (name == "itemfont") items_.font = ParseInt(value);
    else if (name == "itemtextcolor") items_.textColor = ParseColor(value);
    else if (name == "itemselectedbkcolor") items_.selectedBkColor = ParseColor(value);
    else if (name == "itemhotbkcolor") items_.hotBkColor = ParseColor(value);
    else if (name == "itemdisabledtextcolor") items_.disabledTextColor = ParseColor(value);
    else if (name == "itemdisabledbkcolor") items_.disabledBkColor = ParseColor(value);
    else if (name == "dropboxsize") dropBox_ = ParseSize(value);
}

int Combo::SelectedIndex() const {
    // The item flags are the truth: a layout marks the selected item itself.
    for (int i = 0; i < ChildCount(); ++i) {
        // Children of other types are skipped but still count, so the result is a child index.
        auto* item = dynamic_cast<ListLabelElement*>(ChildAt(i));
        if (item != nullptr && item->IsSelected()) return i;
    }
    return -1;
}

bool Combo::SelectItem(int index) {
    // ChildAt gives null for a bad index and the cast passes that on, so one test covers both a
    // bad index and a child that is not an item.
    auto* target = dynamic_cast<ListLabelElement*>(ChildAt(index));
    if (target == nullptr) return false;
    for (int i = 0; i < ChildCount(); ++i) {
        auto* item = dynamic_cast<ListLabelElement*>(ChildAt(i));
        if (item != nullptr && item != target && item->IsSelected()) item->SetAttribute("selected", "false");
    }
    target->SetAttribute("selected", "true");
    return true;
}

std::string Combo::SelectedText() const {
    // With nothing selected the index is -1, for which ChildAt returns null.
    Control* item = ChildAt(SelectedIndex());
    return item != nullptr ? item->Text() : std::string();
}

}  // namespace toolkit
