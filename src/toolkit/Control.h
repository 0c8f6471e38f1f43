#pragma once
#include <map>
#include <string>
#include <string_view>

#include "toolkit/Geometry.h"
#include "toolkit/TimerTarget.h"

namespace toolkit {

class Canvas;
class Container;
class Window;

enum class Cursor { Arrow, Hand, IBeam };

// The commonly used layout attributes, parsed. Everything a layout sets is
// also kept verbatim in the control's attribute map.
struct ControlStyle {
    int width = 0, height = 0;  // fixed size; 0 = from the parent
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    bool floating = false;
    Rect pos;      // floating position relative to the parent
    Rect padding;  // outer margin inside the parent
    Color bkColor = 0, bkColor2 = 0, borderColor = 0;
    Rect borderSize;                                     // per-side widths
    Size borderRound;                                    // corner size
    Size colorRound;                                     // corner size of the background colour alone
    bool autoCalcWidth = false, autoCalcHeight = false;  // size from the text
    std::string bkImage;
    Color textColor = 0, disabledTextColor = 0;
    int font = -1;  // font id; -1 = the window's default font
    HAlign align = HAlign::Left;
    VAlign valign = VAlign::Center;
    bool wordBreak = false, endEllipsis = false;
    Rect textPadding;
    bool showHtml = false;  // text carries rich-text markup
    Cursor cursor = Cursor::Arrow;
    bool mouse = true;  // takes mouse input
    std::string toolTip;
    // State images and colours of buttons, options, edits and combos.
    std::string normalImage, hotImage, pushedImage, focusedImage, disabledImage, foreImage;
    Color hotBkColor = 0, pushedBkColor = 0, disabledBkColor = 0;
    Color hotTextColor = 0, pushedTextColor = 0;
};

// A node of the window's control tree. Owned by its parent container; the
// root is owned by the window. Used on the window thread only.
class Control : public TimerTarget {
public:
    Control();
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // The layout element name this control was made from ("Button",
    // "ProgressEx"); set by the factory.
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    // Class name the control answers ("ButtonUI").
    virtual std::string_view GetClass() const { return "ControlUI"; }
    // True for the interface names this control supports: its own and its
    // bases' ("Option" answers "Option", "Button", "Label", "Control").
    virtual bool HasInterface(std::string_view name) const { return name == "Control"; }

    // Sets one layout attribute: stores the text and parses it when known.
    // Subclasses extend it for their own attributes and call the base.
    virtual void SetAttribute(const std::string& name, const std::string& value);
    // The attribute's text, or empty.
    std::string GetAttribute(const std::string& name) const;
    const std::map<std::string, std::string>& Attributes() const { return attributes_; }
    const ControlStyle& Style() const { return style_; }

    const std::string& Name() const { return name_; }
    virtual const std::string& Text() const { return text_; }
    virtual void SetText(const std::string& text);
    const std::string& UserData() const { return userData_; }
    bool IsVisible() const { return visible_; }
    void SetVisible(bool visible);
    bool IsEnabled() const { return enabled_; }
    // Enabled, and so are all its ancestors: a disabled container's
    // children ignore input too.
    bool IsEnabledInTree() const;
    void SetEnabled(bool enabled);
    void SetFixedHeight(int height);
    void SetFixedWidth(int width);
    void SetBkImage(const std::string& image);

    // Hidden, or on a page that is not selected, or under such a control.
    bool IsShownInTree() const;

    // Where the control was placed, in window pixels: set by a drawing back
    // end's layout pass and by code that moves controls (animations).
    // Placed by the pending layout pass first, so that code which moves
    // controls (animations) sees where a newly added control sits.
    const Rect& Rectangle() const;
    // Moves the control (animations); its children follow at the next
    // layout pass.
    void SetRectangle(const Rect& rect);

    // Layout bookkeeping: the control's own subtree must be placed again
    // (NeedUpdate), or its parent's because its size may change
    // (NeedParentUpdate). Setters call these; custom controls may too.
    void NeedUpdate();
    void NeedParentUpdate();
    bool LayoutDirty() const { return layoutDirty_; }
    void ClearLayoutDirty() { layoutDirty_ = false; }

    // Painting hooks of custom controls. The back end paints the control's
    // background colour through PaintBkColor, then images, text and border,
    // then calls PaintOver; rect is the control's rectangle, the canvas is
    // clipped to it. color is the colour of the state: a selected option's
    // selected colour, a button's hot, pushed or disabled colour, else
    // "bkcolor". The default fills rect, rounded by "colorround" or else
    // "borderround".
    virtual void PaintBkColor(Canvas& canvas, const Rect& rect, Color color);
    virtual void PaintOver(Canvas& /*canvas*/, const Rect& /*rect*/) {}

    // The window that shows the tree this control belongs to, or null.
    Window* GetWindow() const { return window_; }
    // Timers of this control, started through its window.
    void OnTimer(int /*id*/) override {}

    Container* Parent() const { return parent_; }
    virtual Container* AsContainer() { return nullptr; }
    virtual const Container* AsContainer() const { return nullptr; }

private:
    friend class Container;             // sets parent_ and window_ when adopting
    friend class WindowBase;            // sets window_ when it takes the tree
    friend class LayoutPass;            // places without marking the subtree dirty again
    void AttachWindow(Window* window);  // this control and its descendants

    std::string tag_ = "Control";
    std::map<std::string, std::string> attributes_;
    ControlStyle style_;
    std::string name_, text_, userData_;
    bool visible_ = true, enabled_ = true;
    Container* parent_ = nullptr;
    Window* window_ = nullptr;
    Rect rect_;
    bool layoutDirty_ = true;
};

}  // namespace toolkit
