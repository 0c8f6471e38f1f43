/*
 * Computes the rectangles of a control tree from the top down. Run decides between placing
 * everything and looking for dirty subtrees; both routes end in Place, which stores a rectangle
 * and has PlaceChildren choose the stacking or filling rule for the container. Those rules call
 * Place again for each child they position, so the recursion carries down the tree. A parent's
 * rectangle must therefore be set before its children are worked out.
 */
#include "toolkit/LayoutPass.h"

#include <algorithm>
#include <vector>

#include "toolkit/Combo.h"
#include "toolkit/Container.h"
#include "toolkit/TextMeasurer.h"

namespace toolkit {
namespace {

// A high of 0 or less means no upper limit. When the limits conflict the upper one wins: Clamp(50,
// 80, 60) goes to 80, then 60. The result is never negative.
int Clamp(int value, int low, int high) {
    value = std::max(value, low);
    if (high > 0) value = std::min(value, high);
    return std::max(value, 0);
}

bool TakesSpace(const Control& child) { return child.IsVisible() && !child.Style().floating; }

// A container whose children are all hidden (the product configuration's
// labels) would otherwise take a share of the space it has nothing to show in.
bool IsEmptyBox(const Control& control) {
    const Container* box = control.AsContainer();
    // A box without children does not count as empty, so it can still take a share of the space,
    // and a combo is judged by itself since its items are not shown in place.
    if (box == nullptr || box->ChildCount() == 0 || control.HasInterface("Combo")) return false;
    for (int i = 0; i < box->ChildCount(); ++i) {
        if (box->ChildAt(i)->IsVisible()) return false;
    }
    return true;
}

}  // namespace

int LayoutPass::Run(Control& root, const Rect& area) {
    // Placing the whole tree counts as one subtree.
    if (root.rect_ != area || root.LayoutDirty()) {
        Place(root, area);
        return 1;
    }
    return PlaceDirty(root);
}

// Stops at the topmost dirty control on each branch, since Place covers everything below it. The
// control keeps its rectangle, so a change that should move its siblings needs the parent to be
// dirty. Hidden children are skipped and keep their flag.
int LayoutPass::PlaceDirty(Control& control) {
    if (control.LayoutDirty()) {
        Place(control, control.rect_);
        return 1;
    }
    int placed = 0;
    if (Container* box = control.AsContainer()) {
        for (int i = 0; i < box->ChildCount(); ++i) {
            Control* child = box->ChildAt(i);
            if (child->IsVisible() && box->IsChildShown(child)) placed += PlaceDirty(*child);
        }
    }
    return placed;
}

void LayoutPass::Place(Control& control, const Rect& rect) {
    // Stored first because PlaceChildren reads the rectangle back from the control.
    control.rect_ = rect;
    PlaceChildren(control);
    control.ClearLayoutDirty();
}

void LayoutPass::PlaceChildren(Control& control) {
    Container* box = control.AsContainer();
    if (box == nullptr || dynamic_cast<Combo*>(box) != nullptr) return;  // combo items live in the popup
    if (dynamic_cast<VerticalLayout*>(box) != nullptr) PlaceStack(control, true);
    else if (dynamic_cast<HorizontalLayout*>(box) != nullptr) PlaceStack(control, false);
    else PlaceFilling(control);
    // Floating children come after the flow and are positioned against the full rectangle, not the
    // one reduced by the inset.
    for (int i = 0; i < box->ChildCount(); ++i) {
        Control* child = box->ChildAt(i);
        if (child->IsVisible() && child->Style().floating && box->IsChildShown(child)) {
            PlaceFloating(*child, control.rect_);
        }
    }
}

// With no measurer the width is 0 before clamping, which yields the minimum. A text of 80 with
// padding 5 and 5 gives 90, or 60 if maxWidth is 60.
int LayoutPass::MeasuredWidth(const Control& c) const {
    const ControlStyle& s = c.Style();
    int width = measurer_ != nullptr ? measurer_->Measure(c, 0).cx + s.textPadding.left + s.textPadding.right : 0;
    return Clamp(width, s.minWidth, s.maxWidth);
}

int LayoutPass::MeasuredHeight(const Control& c, int width) const {
    const ControlStyle& s = c.Style();
    // Kept at 1 or more, because 0 is what MeasuredWidth passes when it has no width to give.
    int textWidth = std::max(1, width - s.textPadding.left - s.textPadding.right);
    int height =
        measurer_ != nullptr ? measurer_->Measure(c, textWidth).cy + s.textPadding.top + s.textPadding.bottom : 0;
    return Clamp(height, s.minHeight, s.maxHeight);
}

int LayoutPass::FixedExtent(const Control& child, bool vertical, int crossSpace) const {
    const ControlStyle& s = child.Style();
    if (vertical) {
        // An explicit size is returned as it is, without applying the minimum or maximum.
        if (s.height > 0) return s.height;
        if (IsEmptyBox(child)) return 0;
        if (!s.autoCalcHeight) return -1;
        // Text height depends on width, so the width comes first: a cross space of 200 with
        // padding 10 and 10 measures the text at 180.
        int width =
            s.width > 0 ? s.width : Clamp(crossSpace - s.padding.left - s.padding.right, s.minWidth, s.maxWidth);
        return MeasuredHeight(child, width);
    }
    if (s.width > 0) return s.width;
    if (s.autoCalcWidth) return MeasuredWidth(child);
    if (IsEmptyBox(child)) return 0;
    return -1;
}

// Works in two passes: the first adds up fixed extents, paddings and gaps, the second shares the
// rest and places. With space 301, gaps of 10, one fixed child of 100 and two auto ones, used is
// 120 and remain 181; the children get 100, 90 and 91 at offsets 0, 110 and 210.
void LayoutPass::PlaceStack(Control& control, bool vertical) {
    Container& box = *control.AsContainer();
    const Rect inner = control.rect_.Deflated(box.Inset());
    const int space = vertical ? inner.Height() : inner.Width();
    const int cross = vertical ? inner.Width() : inner.Height();

    struct Item {
        Control* child;
        int fixed;  // -1 = shares what is left
    };
    std::vector<Item> items;
    int used = 0, autoCount = 0;
    for (int i = 0; i < box.ChildCount(); ++i) {
        Control* child = box.ChildAt(i);
        if (!TakesSpace(*child)) continue;
        const Rect& pad = child->Style().padding;
        int fixed = FixedExtent(*child, vertical, cross);
        used += vertical ? pad.top + pad.bottom : pad.left + pad.right;
        if (fixed >= 0) used += fixed;
        else ++autoCount;
        items.push_back({child, fixed});
    }
    if (items.empty()) return;
    used += box.ChildPadding() * static_cast<int>(items.size() - 1);

    // On overflow nothing is left to share, so auto-sized children shrink to their minimum.
    const int remain = std::max(0, space - used);
    int pos = vertical ? inner.top : inner.left;
    // Alignment along the stack matters only when no auto-sized child absorbs the free space.
    if (autoCount == 0 && space > used) {
        bool centre = vertical ? box.ChildVAlign() == VAlign::Center : box.ChildAlign() == HAlign::Center;
        bool end = vertical ? box.ChildVAlign() == VAlign::Bottom : box.ChildAlign() == HAlign::Right;
        if (centre) pos += (space - used) / 2;
        else if (end) pos += space - used;
    }
    int autoSeen = 0;
    for (const Item& item : items) {
        Control& child = *item.child;
        const ControlStyle& s = child.Style();
        int extent = item.fixed;
        if (extent < 0) {
            ++autoSeen;
            // The last auto-sized child takes the division's remainder. Limits are applied
            // afterwards, and what they add or cut is not redistributed among the others.
            int share = remain / autoCount + (autoSeen == autoCount ? remain % autoCount : 0);
            extent = vertical ? Clamp(share, s.minHeight, s.maxHeight) : Clamp(share, s.minWidth, s.maxWidth);
        }
        const int padA = vertical ? s.padding.left : s.padding.top;
        const int padB = vertical ? s.padding.right : s.padding.bottom;
        // Across the stack, -1 means stretch to the available space. A measured height needs the
        // final extent as its width, so this must follow the share above.
        int crossExtent = vertical ? (s.width > 0       ? s.width
                                      : s.autoCalcWidth ? MeasuredWidth(child)
                                                        : -1)
                                   : (s.height > 0       ? s.height
                                      : s.autoCalcHeight ? MeasuredHeight(child, extent)
                                                         : -1);
        int crossOffset = padA;
        if (crossExtent < 0) {
            crossExtent = vertical ? Clamp(cross - padA - padB, s.minWidth, s.maxWidth)
                                   : Clamp(cross - padA - padB, s.minHeight, s.maxHeight);
        } else {
            bool centre = vertical ? box.ChildAlign() == HAlign::Center : box.ChildVAlign() == VAlign::Center;
            bool end = vertical ? box.ChildAlign() == HAlign::Right : box.ChildVAlign() == VAlign::Bottom;
            // With cross 200, paddings 10 and 30 and an extent of 60, centring gives 10 + 50 = 60
            // and end alignment gives 110.
            if (centre) crossOffset = padA + (cross - padA - padB - crossExtent) / 2;
            else if (end) crossOffset = cross - padB - crossExtent;
        }
        pos += vertical ? s.padding.top : s.padding.left;
        Rect r = vertical ? Rect{inner.left + crossOffset, pos, inner.left + crossOffset + crossExtent, pos + extent}
                          : Rect{pos, inner.top + crossOffset, pos + extent, inner.top + crossOffset + crossExtent};
        Place(child, r);
        pos += extent + (vertical ? s.padding.bottom : s.padding.right) + box.ChildPadding();
    }
}

// Children are placed independently from the same corner, so they may overlap. One that is skipped
// keeps its former rectangle.
void LayoutPass::PlaceFilling(Control& control) {
    Container& box = *control.AsContainer();
    const Rect inner = control.rect_.Deflated(box.Inset());
    for (int i = 0; i < box.ChildCount(); ++i) {
        Control* child = box.ChildAt(i);
        if (!TakesSpace(*child) || !box.IsChildShown(child)) continue;
        const ControlStyle& s = child->Style();
        int width = s.width > 0       ? s.width
                    : s.autoCalcWidth ? MeasuredWidth(*child)
                                      : Clamp(inner.Width() - s.padding.left - s.padding.right, s.minWidth, s.maxWidth);
        int height = s.height > 0 ? s.height
                     : s.autoCalcHeight
                         ? MeasuredHeight(*child, width)
                         : Clamp(inner.Height() - s.padding.top - s.padding.bottom, s.minHeight, s.maxHeight);
        int left = inner.left + s.padding.left, top = inner.top + s.padding.top;
        Place(*child, {left, top, left + width, top + height});
    }
}

// Without a size of its own the child reaches to the parent's far edge: parent width 300 and
// pos.left 40 give 260. Padding and size limits play no part.
void LayoutPass::PlaceFloating(Control& child, const Rect& parent) {
    const ControlStyle& s = child.Style();
    int width = s.width > 0 ? s.width : parent.Width() - s.pos.left;
    int height = s.height > 0 ? s.height : parent.Height() - s.pos.top;
    int left = parent.left + s.pos.left, top = parent.top + s.pos.top;
    Place(child, {left, top, left + width, top + height});
}

}  // namespace toolkit
