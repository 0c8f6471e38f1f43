/*
 * Works out the words spoken for a drawn control or one of its parts. AccessibleName tries its
 * sources in a fixed order and returns from the first that applies, leaning on LabelOf for a
 * naming label and on PlainText for visible words. BoxDescription joins the PlainText of a
 * window's shown labels. Nothing is cached here, so a call reads the controls as they are at that
 * moment.
 */
#include "gtk/AccessibleNames.h"

#include "text/Text.h"
#include "toolkit/Button.h"
#include "toolkit/Combo.h"
#include "toolkit/Container.h"
#include "toolkit/ControlTree.h"
#include "toolkit/Markup.h"
#include "toolkit/WindowBase.h"

namespace gtkui {
namespace {

// One link can span several styled runs, so the words of the text runs carrying its index are
// joined. An index that no run carries gives an empty string.
std::string LinkText(const std::string& text, int link) {
    std::string out;
    for (const auto& run : toolkit::ParseMarkup(text)) {
        if (run.kind == toolkit::RunKind::Text && run.style.link == link) out += run.text;
    }
    return out;
}

void Replace(std::string& text, const std::string& what, const std::string& with) {
    // The search resumes behind the inserted text, so a replacement that contains the pattern
    // can't loop for ever.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// "%1" and "%2": the option's place among the shown options of its group
// beside it, and how many there are.
std::string Placed(std::string name, const toolkit::Control& control) {
    auto* option = dynamic_cast<const toolkit::Option*>(&control);
    const toolkit::Container* box = control.Parent() != nullptr ? control.Parent()->AsContainer() : nullptr;
    if (option == nullptr || option->Group().empty() || box == nullptr) return name;
    int place = 0, count = 0;
    for (int i = 0; i < box->ChildCount(); ++i) {
        auto* other = dynamic_cast<const toolkit::Option*>(box->ChildAt(i));
        // Hidden options count for neither number: with the second of three hidden, "%1/%2" on the
        // third becomes "2/2".
        if (other == nullptr || other->Group() != option->Group() || !other->IsShownInTree()) continue;
        ++count;
        if (other == option) place = count;
    }
    Replace(name, "%1", std::to_string(place));
    Replace(name, "%2", std::to_string(count));
    return name;
}

// A caption read as a name loses its trailing colon.
std::string AsName(std::string caption) {
    caption = text::Trim(caption);
    while (!caption.empty() && (caption.back() == ':' || caption.back() == ' ')) caption.pop_back();
    // This colon takes three bytes in UTF-8, so the loop above, which compares single chars, can't
    // match it.
    if (caption.size() >= 3 && caption.compare(caption.size() - 3, 3, "\xEF\xBC\x9A") == 0)  // full-width colon
        caption.resize(caption.size() - 3);
    return text::Trim(caption);
}

}  // namespace

std::string PlainText(const toolkit::Control& c) {
    return text::Trim(c.Style().showHtml ? toolkit::MarkupToPlainText(c.Text()) : c.Text());
}

toolkit::Control* LabelOf(const toolkit::WindowBase& window, const toolkit::Control& control) {
    const std::string label = control.GetAttribute("labelledby");
    toolkit::Control* c = label.empty() ? nullptr : window.Find(label);
    // A hidden label counts as none, and AccessibleName then falls through to its next source.
    return c != nullptr && c->IsShownInTree() ? c : nullptr;
}

std::string AccessibleName(const toolkit::WindowBase& window, const toolkit::Control& c, int part) {
    // A combo's parts are child indexes, so they must be handled before the next test, which takes
    // a part for a link index in markup.
    if (auto* combo = dynamic_cast<const toolkit::Combo*>(&c); combo && part >= 0) {
        const toolkit::Control* item = combo->ChildAt(part);
        return item != nullptr ? text::Trim(item->Text()) : std::string();
    }
    if (part >= 0) return text::Trim(LinkText(c.Text(), part));
    if (const std::string given = c.GetAttribute("accname"); !given.empty()) return Placed(given, c);
    if (const toolkit::Control* label = LabelOf(window, c)) return AsName(PlainText(*label));
    if (auto* combo = dynamic_cast<const toolkit::Combo*>(&c)) return text::Trim(combo->SelectedText());
    if (c.HasInterface("Edit")) return {};  // its content is its text, not its name
    if (std::string shown = PlainText(c); !shown.empty()) return shown;
    return text::Trim(c.Style().toolTip);
}

std::string BoxDescription(const toolkit::WindowBase& window) {
    std::string out;
    toolkit::WalkControls(window.Root(), [&](toolkit::Control& c) {
        // A control that has both interfaces is left out, which keeps button captions from being
        // read as message text.
        if (!c.IsShownInTree() || !c.HasInterface("Label") || c.HasInterface("Button")) return true;
        if (std::string shown = PlainText(c); !shown.empty()) out += (out.empty() ? "" : " ") + shown;
        return true;
    });
    return out;
}

}  // namespace gtkui
