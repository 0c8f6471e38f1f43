#pragma once
#include "toolkit/Label.h"

namespace toolkit {

class Button : public Label {
public:
    std::string_view GetClass() const override { return "ButtonUI"; }
    bool HasInterface(std::string_view name) const override { return name == "Button" || Label::HasInterface(name); }
};

// A button with a selected state. Options of one non-empty group are
// exclusive within a window; the window enforces that.
class Option : public Button {
public:
    std::string_view GetClass() const override { return "OptionUI"; }
    bool HasInterface(std::string_view name) const override { return name == "Option" || Button::HasInterface(name); }
    void SetAttribute(const std::string& name, const std::string& value) override;

    bool IsSelected() const { return selected_; }
    // Sets the flag only; group exclusion and notifications are the window's.
    void SetSelected(bool selected);
    const std::string& Group() const { return group_; }
    const std::string& SelectedImage() const { return selectedImage_; }
    Color SelectedBkColor() const { return selectedBkColor_; }
    Color SelectedTextColor() const { return selectedTextColor_; }

private:
    bool selected_ = false;
    std::string group_, selectedImage_;
    Color selectedBkColor_ = 0, selectedTextColor_ = 0;
};

class CheckBox : public Option {
public:
    std::string_view GetClass() const override { return "CheckBoxUI"; }
    bool HasInterface(std::string_view name) const override { return name == "CheckBox" || Option::HasInterface(name); }
};

}  // namespace toolkit
