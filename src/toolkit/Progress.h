/*
 * Adds the state of a bar to a label: a range that starts as 0 to 100, a value, a direction and a
 * colour.
 */
#pragma once
#include "toolkit/Label.h"

namespace toolkit {

class Progress : public Label {
public:
    std::string_view GetClass() const override { return "ProgressUI"; }
    // Falls back to Label, so names accepted there or by Control match as well.
    bool HasInterface(std::string_view name) const override { return name == "Progress" || Label::HasInterface(name); }
    void SetAttribute(const std::string& name, const std::string& value) override;

    int Min() const { return min_; }
    int Max() const { return max_; }
    int Value() const { return value_; }
    // Clamped to min..max.
    void SetValue(int value);
    bool IsHorizontal() const { return horizontal_; }
    Color ForeColor() const { return foreColor_; }

private:
    int min_ = 0, max_ = 100, value_ = 0;
    bool horizontal_ = true;
    Color foreColor_ = 0;
};

}  // namespace toolkit
