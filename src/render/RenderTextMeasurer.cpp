/*
 * Measures text and finds links by building the same layout that TextEngine::Draw would, from
 * TextOf and TextContextOf. The default control state is enough, since the state only changes
 * colours.
 */
#include "render/RenderTextMeasurer.h"

#include "render/ControlText.h"

namespace render {

toolkit::Size RenderTextMeasurer::Measure(const toolkit::Control& control, int maxWidth) const {
    std::optional<ControlText> t = TextOf(control, {});
    if (!t || t->text.empty()) return {};
    // Without a positive width there is nothing to wrap at, and the text gets its natural size.
    t->format.wordBreak = t->format.wordBreak && maxWidth > 0;
    return engine_.Build(t->text, t->format, TextContextOf(control), maxWidth)->PixelSize();
}

int RenderTextMeasurer::LinkAt(const toolkit::Control& control, toolkit::Point p) const {
    std::optional<ControlText> t = TextOf(control, {});
    if (!t || t->text.empty() || t->box.Width() <= 0) return -1;
    // The box width is the one to build with, or lines would break elsewhere than in the painted
    // text.
    return engine_.Build(t->text, t->format, TextContextOf(control), t->box.Width())
        ->LinkAt(t->box, t->format.valign, p);
}

std::vector<toolkit::Rect> RenderTextMeasurer::LinkBoxes(const toolkit::Control& control, int link) const {
    std::optional<ControlText> t = TextOf(control, {});
    if (!t || t->text.empty() || t->box.Width() <= 0) return {};
    return engine_.Build(t->text, t->format, TextContextOf(control), t->box.Width())
        ->LinkBoxes(t->box, t->format.valign, link);
}

}  // namespace render
