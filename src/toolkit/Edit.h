#pragma once
#include "toolkit/Label.h"

namespace toolkit {

// A single-line text entry.
class Edit : public Label {
public:
    std::string_view GetClass() const override { return "EditUI"; }
    bool HasInterface(std::string_view name) const override { return name == "Edit" || Label::HasInterface(name); }
    void SetAttribute(const std::string& name, const std::string& value) override;

    bool IsReadOnly() const { return readOnly_; }

private:
    bool readOnly_ = false, password_ = false;
    // Stands until a "maxchar" attribute replaces it.
    int maxChars_ = 255;
};

// A multi-line, possibly read-only text with markup and a scroll bar.
class RichEdit : public Control {
public:
    std::string_view GetClass() const override { return "RichEditUI"; }
    bool HasInterface(std::string_view name) const override {
        return name == "RichEdit" || Control::HasInterface(name);
    }
    void SetAttribute(const std::string& name, const std::string& value) override;

    bool IsReadOnly() const { return readOnly_; }
    bool IsMultiLine() const { return multiLine_; }
    Rect Inset() const { return inset_; }

private:
    bool readOnly_ = false, multiLine_ = true, vscroll_ = false;
    Rect inset_;
};

}  // namespace toolkit
