#pragma once
#include "toolkit/Control.h"

namespace toolkit {

// A single text; the markup of rich texts is honoured when "showhtml" is on.
class Label : public Control {
public:
    std::string_view GetClass() const override { return "LabelUI"; }
    bool HasInterface(std::string_view name) const override { return name == "Label" || Control::HasInterface(name); }
};

// A label whose text may wrap and carry links.
class Text : public Label {
public:
    std::string_view GetClass() const override { return "TextUI"; }
    bool HasInterface(std::string_view name) const override { return name == "Text" || Label::HasInterface(name); }
};

}  // namespace toolkit
