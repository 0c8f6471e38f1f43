/*
 * Works out what a control shows as text, in which format and where, without drawing it. TextOf
 * copies the style's attributes, has ColorFor choose one colour for the state, then takes the text
 * by the control's type. TextContextOf adds what belongs to the window: fonts, link colours and
 * the link to show as hovered. TextEngine::Build needs the results of both.
 */
#include "render/ControlText.h"

#include "toolkit/Button.h"
#include "toolkit/Combo.h"
#include "toolkit/Edit.h"
#include "toolkit/WindowBase.h"

namespace render {
namespace {

constexpr toolkit::Color kDefaultText = 0xFF000000;
constexpr toolkit::Color kDefaultDisabledText = 0xFFA7A6AA;

// The first match wins: disabled, selected option, pushed, hot, normal. A colour of 0 means unset
// and falls through, so a control both pushed and hot with only hotTextColor set gets that one. A
// disabled control stops at its own default instead.
toolkit::Color ColorFor(const toolkit::Control& c, ControlState state) {
    const toolkit::ControlStyle& s = c.Style();
    if (!c.IsEnabledInTree()) return s.disabledTextColor != 0 ? s.disabledTextColor : kDefaultDisabledText;
    if (auto* option = dynamic_cast<const toolkit::Option*>(&c);
        option && option->IsSelected() && option->SelectedTextColor() != 0) {
        return option->SelectedTextColor();
    }
    if (state.pushed && s.pushedTextColor != 0) return s.pushedTextColor;
    if (state.hot && s.hotTextColor != 0) return s.hotTextColor;
    return s.textColor != 0 ? s.textColor : kDefaultText;
}

}  // namespace

std::optional<ControlText> TextOf(const toolkit::Control& c, ControlState state) {
    const toolkit::ControlStyle& s = c.Style();
    ControlText out;
    out.format.font = s.font;
    out.format.color = ColorFor(c, state);
    out.format.align = s.align;
    out.format.valign = s.valign;
    out.format.wordBreak = s.wordBreak;
    out.format.endEllipsis = s.endEllipsis;
    out.format.markup = s.showHtml;
    out.box = c.Rectangle().Deflated(s.textPadding);
    // A rich edit replaces what the style gave: its text is read as markup, starts at the top, and
    // wraps only when it is multi-line.
    if (auto* rich = dynamic_cast<const toolkit::RichEdit*>(&c)) {
        out.text = rich->Text();
        out.format.markup = true;
        out.format.wordBreak = rich->IsMultiLine();
        out.format.valign = toolkit::VAlign::Top;
        out.box = c.Rectangle().Deflated(rich->Inset());
    } else if (auto* combo = dynamic_cast<const toolkit::Combo*>(&c)) {
        out.text = combo->SelectedText();
    } else if (c.HasInterface("Label")) {
        out.text = c.Text();
    } else {
        // Not the same as empty text: a label without text still returns a value.
        return std::nullopt;
    }
    return out;
}

TextContext TextContextOf(const toolkit::Control& c) {
    TextContext context;
    const toolkit::Window* window = c.GetWindow();
    if (window == nullptr) return context;
    // This points into the window's document, so the context must not outlive the window.
    context.fonts = &window->Document();
    context.linkColor = window->Document().window.linkColor;
    context.linkHoverColor = window->Document().window.linkHoverColor;
    // The pointer goes first: while its link is in this control, the focused link is not looked
    // at.
    if (auto* base = dynamic_cast<const toolkit::WindowBase*>(window); base && base->LinkControl() == &c) {
        context.hoveredLink = base->HoveredLink();
    } else if (base && base->FocusVisible() && base->FocusedControl() == &c) {
        // A link reached with Tab looks as if the pointer were on it.
        context.hoveredLink = base->FocusedLink();
    }
    return context;
}

}  // namespace render
