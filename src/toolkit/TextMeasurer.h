#pragma once
#include <vector>

#include "toolkit/Geometry.h"

namespace toolkit {

class Control;

// Text metrics for the layout pass and the input router, supplied by a
// drawing back end; the headless window works without one.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // The extent of the control's text (markup honoured when the control
    // shows it) set no wider than maxWidth pixels; 0 = one unbroken line.
    // Text padding is not included.
    virtual Size Measure(const Control& control, int maxWidth) const = 0;
    // The link under p (window pixels) in the control's text as painted at
    // its rectangle, or -1.
    virtual int LinkAt(const Control& control, Point p) const = 0;
    // Where the link's text lies as painted, one box per line it runs on;
    // none when the text has no such link.
    virtual std::vector<Rect> LinkBoxes(const Control& /*control*/, int /*link*/) const { return {}; }
};

}  // namespace toolkit
