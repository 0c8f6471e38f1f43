#pragma once
#include <memory>
#include <vector>

#include "toolkit/Control.h"

namespace toolkit {

// A control with children, laid out by subclasses.
class Container : public Control {
public:
    std::string_view GetClass() const override { return "ContainerUI"; }
    bool HasInterface(std::string_view name) const override;
    void SetAttribute(const std::string& name, const std::string& value) override;
    Container* AsContainer() override { return this; }
    const Container* AsContainer() const override { return this; }

    int ChildCount() const { return static_cast<int>(children_.size()); }
    // Null for an index out of range.
    Control* ChildAt(int index) const;
    int IndexOf(const Control* child) const;  // -1 when not a child
    Control* Add(std::unique_ptr<Control> child);
    // Inserts at index (clamped to 0..count).
    Control* AddAt(std::unique_ptr<Control> child, int index);
    // Removes and destroys the child; false for an index out of range.
    virtual bool RemoveAt(int index);
    void RemoveAll();

    Rect Inset() const { return inset_; }
    void SetInset(const Rect& inset);
    int ChildPadding() const { return childPadding_; }
    HAlign ChildAlign() const { return childAlign_; }
    VAlign ChildVAlign() const { return childVAlign_; }

    // Whether a child is on screen as far as this container decides.
    virtual bool IsChildShown(const Control* /*child*/) const { return true; }

protected:
    virtual void OnChildRemoved(int /*index*/) {}

private:
    std::vector<std::unique_ptr<Control>> children_;
    Rect inset_;
    int childPadding_ = 0;
    HAlign childAlign_ = HAlign::Left;
    VAlign childVAlign_ = VAlign::Top;
    bool vscroll_ = false, hscroll_ = false;
};

class VerticalLayout : public Container {
public:
    std::string_view GetClass() const override { return "VerticalLayoutUI"; }
    bool HasInterface(std::string_view name) const override;
};

class HorizontalLayout : public Container {
public:
    std::string_view GetClass() const override { return "HorizontalLayoutUI"; }
    bool HasInterface(std::string_view name) const override;
};

// Shows one child (page) at a time.
class TabLayout : public Container {
public:
    std::string_view GetClass() const override { return "TabLayoutUI"; }
    bool HasInterface(std::string_view name) const override;
    void SetAttribute(const std::string& name, const std::string& value) override;

    int SelectedIndex() const;
    // False (nothing changes) for an index out of range.
    bool SelectItem(int index);
    bool IsChildShown(const Control* child) const override;

protected:
    void OnChildRemoved(int index) override;

private:
    int selected_ = 0;
};

}  // namespace toolkit
