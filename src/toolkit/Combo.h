#pragma once
#include "toolkit/Container.h"
#include "toolkit/Label.h"

namespace toolkit {

// One item of a list; its user data carries a key (a language code).
class ListLabelElement : public Label {
public:
    std::string_view GetClass() const override { return "ListLabelElementUI"; }
    bool HasInterface(std::string_view name) const override {
        return name == "ListLabelElement" || name == "ListItem" || Label::HasInterface(name);
    }
    void SetAttribute(const std::string& name, const std::string& value) override;
    bool IsSelected() const { return selected_; }

private:
    friend class Combo;  // keeps the flags in step with its selection
    bool selected_ = false;
};

// A drop-down list; its children are the items. At most one item is selected.
class Combo : public Container {
public:
    std::string_view GetClass() const override { return "ComboUI"; }
    bool HasInterface(std::string_view name) const override { return name == "Combo" || Container::HasInterface(name); }

    // -1 when nothing is selected.
    int SelectedIndex() const;
    // False (nothing changes) for an index out of range.
    bool SelectItem(int index);
    // The text of the selected item, or empty.
    std::string SelectedText() const;

    void SetAttribute(const std::string& name, const std::string& value) override;
    // How the drop-down list draws its items.
    struct ItemStyle {
        int font = -1;
        Color textColor = 0, selectedBkColor = 0, hotBkColor = 0, disabledTextColor = 0, disabledBkColor = 0;
    };
    const ItemStyle& Items() const { return items_; }
    // The drop-down list's size; 0 = as wide as the combo, as high as its items.
    Size DropBoxSize() const { return dropBox_; }

private:
    ItemStyle items_;
    Size dropBox_;
};

}  // namespace toolkit
