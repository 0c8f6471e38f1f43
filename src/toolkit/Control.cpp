/*
 * Turns layout attributes into the state and style of a control, and tracks when its layout is out
 * of date. SetAttribute is the central path: it stores the text, updates the matching field and
 * marks either the control alone or its parent too. The setters for text, visibility, size and
 * image go through it. Marking only sets flags and notifies the window; Rectangle asks the window
 * to update the layout before it answers. Questions about the enabled or shown state walk up the
 * parent chain.
 */
#include "toolkit/Control.h"

#include <set>

#include "toolkit/AttributeParser.h"
#include "toolkit/Canvas.h"
#include "toolkit/Container.h"
#include "toolkit/Window.h"

namespace toolkit {
namespace {

// Words apply in order and unknown ones change nothing, so "right wrap" leaves the vertical
// setting as it was. "center" is horizontal here, while in ParseVAlign it is vertical. "wrap" can
// only turn word breaking on.
void ParseAlign(const std::string& value, ControlStyle& style) {
    // Accepts "center", "right", "left", and vertical words in the same list.
    for (const auto& word : Split(value, ' ')) {
        if (word == "left") style.align = HAlign::Left;
        else if (word == "center" || word == "centre") style.align = HAlign::Center;
        else if (word == "right") style.align = HAlign::Right;
        else if (word == "top") style.valign = VAlign::Top;
        else if (word == "vcenter") style.valign = VAlign::Center;
        else if (word == "bottom") style.valign = VAlign::Bottom;
        else if (word == "wrap") style.wordBreak = true;
    }
}

void ParseVAlign(const std::string& value, ControlStyle& style) {
    if (value == "top") style.valign = VAlign::Top;
    else if (value == "center" || value == "vcenter") style.valign = VAlign::Center;
    else if (value == "bottom") style.valign = VAlign::Bottom;
}

// Any other word gives the arrow, so an unknown value resets an earlier cursor.
Cursor ParseCursor(const std::string& value) {
    if (value == "hand") return Cursor::Hand;
    if (value == "ibeam") return Cursor::IBeam;
    return Cursor::Arrow;
}

// Attributes that move the control itself or change the space it takes.
bool ChangesOwnSize(const std::string& name) {
    // An attribute that affects the space a control takes must be listed here, or SetAttribute
    // will not mark the parent dirty and its siblings may keep their old places.
    static const std::set<std::string, std::less<>> names = {
        "visible",   "width", "height", "minwidth", "minheight",     "maxwidth",
        "maxheight", "float", "pos",    "padding",  "autocalcwidth", "autocalcheight"};
    return names.count(name) != 0;
}

// Attributes that change the size of a text-sized control.
bool ChangesTextExtent(const std::string& name) {
    // These matter only while autocalcwidth or autocalcheight is on; a control of fixed size takes
    // the same space whatever its text.
    return name == "text" || name == "font" || name == "textpadding" || name == "showhtml";
}

}  // namespace

Control::Control() = default;
Control::~Control() {
    // A removed control takes its timers along.
    if (window_ != nullptr) window_->StopTargetTimers(this);
}

// Passes the window down the whole subtree, so a branch built before it had a window gets one when
// its root is added. The window may be null, as when the branch is added to a container that has
// none yet.
void Control::AttachWindow(Window* window) {
    window_ = window;
    if (Container* box = AsContainer()) {
        for (int i = 0; i < box->ChildCount(); ++i) box->ChildAt(i)->AttachWindow(window);
    }
}

void Control::SetAttribute(const std::string& name, const std::string& value) {
    // The text is kept for every name, even one no branch below knows, so subclasses can call this
    // first and then handle their own attributes.
    attributes_[name] = value;
    ControlStyle& s = style_;
    if (name == "name") name_ = value;
    else if (name == "text") text_ = value;
    else if (name == "userdata") userData_ = value;
    else if (name == "visible") visible_ = ParseBool(value);
    else if (name == "enabled") enabled_ = ParseBool(value);
    else if (name == "tooltip") s.toolTip = value;
    else if (name == "width") s.width = ParseInt(value);
    else if (name == "height") s.height = ParseInt(value);
    else if (name == "minwidth") s.minWidth = ParseInt(value);
    else if (name == "minheight") s.minHeight = ParseInt(value);
    else if (name == "maxwidth") s.maxWidth = ParseInt(value);
    else if (name == "maxheight") s.maxHeight = ParseInt(value);
    else if (name == "float") s.floating = ParseBool(value);
    else if (name == "pos") {
        // "10,20,110,50" sets a width of 100 and a height of 30. "10,20" leaves right and bottom
        // at 0, so neither extent is positive and the earlier width and height stay.
        s.pos = ParseRect(value);
        // A position also fixes the size, as in the layout syntax.
        if (s.pos.Width() > 0) s.width = s.pos.Width();
        if (s.pos.Height() > 0) s.height = s.pos.Height();
    } else if (name == "padding") s.padding = ParseRect(value);
    else if (name == "bkcolor") s.bkColor = ParseColor(value);
    else if (name == "bkcolor2") s.bkColor2 = ParseColor(value);
    else if (name == "bordercolor") s.borderColor = ParseColor(value);
    else if (name == "bordersize") s.borderSize = ParseBorderSize(value);
    else if (name == "borderround") s.borderRound = ParseSize(value);
    else if (name == "colorround") s.colorRound = ParseSize(value);
    else if (name == "autocalcwidth") s.autoCalcWidth = ParseBool(value);
    else if (name == "autocalcheight") s.autoCalcHeight = ParseBool(value);
    else if (name == "bkimage") s.bkImage = value;
    else if (name == "textcolor") s.textColor = ParseColor(value);
    else if (name == "disabledtextcolor") s.disabledTextColor = ParseColor(value);
    else if (name == "font") s.font = ParseInt(value);
    else if (name == "align") ParseAlign(value, s);
    else if (name == "valign") ParseVAlign(value, s);
    else if (name == "wordbreak" || name == "multiline") s.wordBreak = ParseBool(value);
    else if (name == "endellipsis") s.endEllipsis = ParseBool(value);
    else if (name == "textpadding") s.textPadding = ParseRect(value);
    else if (name == "showhtml") s.showHtml = ParseBool(value);
    else if (name == "cursor") s.cursor = ParseCursor(value);
    else if (name == "mouse") s.mouse = ParseBool(value);
    else if (name == "normalimage") s.normalImage = value;
    else if (name == "hotimage") s.hotImage = value;
    else if (name == "pushedimage") s.pushedImage = value;
    else if (name == "focusedimage") s.focusedImage = value;
    else if (name == "disabledimage") s.disabledImage = value;
    else if (name == "foreimage") s.foreImage = value;
    else if (name == "hotbkcolor") s.hotBkColor = ParseColor(value);
    else if (name == "pushedbkcolor") s.pushedBkColor = ParseColor(value);
    else if (name == "disabledbkcolor") s.disabledBkColor = ParseColor(value);
    else if (name == "hottextcolor") s.hotTextColor = ParseColor(value);
    else if (name == "pushedtextcolor") s.pushedTextColor = ParseColor(value);

    // Runs after the fields are set, so the test sees the new values. A new text on an auto-sized
    // control marks the parent, since siblings may have to move; on a fixed-size control it marks
    // only the control.
    if (ChangesOwnSize(name) || (ChangesTextExtent(name) && (s.autoCalcWidth || s.autoCalcHeight))) {
        NeedParentUpdate();
    } else {
        NeedUpdate();
    }
}

const Rect& Control::Rectangle() const {
    // Changes only mark the layout dirty, so pending work has to be done before rect_ is read.
    // Without a window the last rectangle set is returned.
    if (window_ != nullptr) window_->UpdateLayout();
    return rect_;
}

void Control::SetRectangle(const Rect& rect) {
    rect_ = rect;
    // The contents must be laid out again for the new rectangle, so the control is marked even
    // when rect equals the old one.
    NeedUpdate();
}

void Control::NeedUpdate() {
    // The flag records which control changed, and the calls below tell the window that layout and
    // painting are due. A control without a window keeps just the flag.
    layoutDirty_ = true;
    if (window_ != nullptr) {
        window_->InvalidateLayout();
        window_->Invalidate();
    }
}

void Control::NeedParentUpdate() {
    // Marks the direct parent only; higher ancestors do not get their flag set from here.
    if (parent_ != nullptr) parent_->NeedUpdate();
    NeedUpdate();
}

// One disabled ancestor is enough to disable the control, whatever its own flag says.
bool Control::IsEnabledInTree() const {
    for (const Control* node = this; node != nullptr; node = node->Parent()) {
        if (!node->IsEnabled()) return false;
    }
    return true;
}

void Control::PaintBkColor(Canvas& canvas, const Rect& rect, Color color) {
    // A colorround with a positive width wins over borderround. The choice looks at the width
    // alone, so a colorround of "8,0" is taken and then drawn square, without falling back to
    // borderround.
    Size round = style_.colorRound.cx > 0 ? style_.colorRound : style_.borderRound;
    if (round.cx > 0 && round.cy > 0) canvas.FillRoundRect(rect, round, color);
    else canvas.FillRect(rect, color);
}

// Returns the text last given to SetAttribute, not the parsed value. A name never set and one set
// to empty text look the same.
std::string Control::GetAttribute(const std::string& name) const {
    auto it = attributes_.find(name);
    return it == attributes_.end() ? std::string() : it->second;
}

// These setters write attribute text instead of the fields, so the stored text, the parsed value
// and the dirty marks stay in step.
void Control::SetText(const std::string& text) { SetAttribute("text", text); }
void Control::SetVisible(bool visible) { SetAttribute("visible", visible ? "true" : "false"); }
void Control::SetEnabled(bool enabled) { SetAttribute("enabled", enabled ? "true" : "false"); }
void Control::SetFixedHeight(int height) { SetAttribute("height", std::to_string(height)); }
void Control::SetFixedWidth(int width) { SetAttribute("width", std::to_string(width)); }
void Control::SetBkImage(const std::string& image) { SetAttribute("bkimage", image); }

bool Control::IsShownInTree() const {
    const Control* node = this;
    while (node != nullptr) {
        if (!node->IsVisible()) return false;
        const Container* parent = node->Parent();
        // Each container is asked about its own child on the path, not about the control the walk
        // began with. A button on an unselected TabLayout page is therefore not shown, even though
        // it and its page are both visible.
        if (parent != nullptr && !parent->IsChildShown(node)) return false;
        node = parent;
    }
    return true;
}

}  // namespace toolkit
