#pragma once
#include "toolkit/Geometry.h"

namespace toolkit {

class Control;
class TextMeasurer;

// Places the controls of a tree: fixed sizes are kept even when they do not
// fit (painting clips the overflow), auto-sized children share what is left,
// hidden controls take no space, floating controls sit at their "pos"
// relative to the parent, a tab layout places only its selected page and a
// plain container lets each child fill it. An auto-sized container with
// nothing visible in it takes no space. Text-sized controls
// (autocalcwidth / autocalcheight) are measured through the measurer; without
// one they keep their minimum size.
class LayoutPass {
public:
    explicit LayoutPass(const TextMeasurer* measurer) : measurer_(measurer) {}

    // Places the whole tree into area when the root moved or is dirty;
    // otherwise only the subtrees marked dirty, each in its current
    // rectangle. Returns how many subtrees were placed.
    int Run(Control& root, const Rect& area);

    // Places one control and everything under it.
    void Place(Control& control, const Rect& rect);

private:
    int PlaceDirty(Control& control);
    void PlaceChildren(Control& control);
    void PlaceStack(Control& box, bool vertical);
    void PlaceFilling(Control& box);
    void PlaceFloating(Control& child, const Rect& parent);
    // The child's fixed extent along one axis, or -1 when it is auto-sized.
    int FixedExtent(const Control& child, bool vertical, int crossSpace) const;
    int MeasuredWidth(const Control& control) const;
    int MeasuredHeight(const Control& control, int width) const;

    const TextMeasurer* measurer_;
};

}  // namespace toolkit
