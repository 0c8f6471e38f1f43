/*
 * Reads and writes controls of a loaded tree by name, and hands timers, messages and the close
 * request on to their receivers. A name is looked up afresh through Find on every call, so no
 * control pointer is kept here between calls. When the name is missing or the control is of the
 * wrong kind, getters answer with a neutral value and setters do nothing. A setter changes the
 * control first and then calls Invalidate; the handler hears nothing of it. The constructor ties
 * the tree to this window and DetachTree unties it, which has to happen before the window's own
 * part is gone.
 */
#include "toolkit/WindowBase.h"

#include <algorithm>

#include "toolkit/Button.h"
#include "toolkit/Combo.h"
#include "toolkit/Container.h"
#include "toolkit/ControlTree.h"
#include "toolkit/Edit.h"
#include "toolkit/Progress.h"

namespace toolkit {

WindowBase::WindowBase(LayoutDocument document, WindowHandler* handler)
    : document_(std::move(document)), handler_(handler) {
    // The document has already been moved into document_, so the tree is in its final place. The
    // back end's class is not constructed yet at this point, so nothing run from here can count on
    // its overrides.
    if (document_.root) document_.root->AttachWindow(this);
}

// The back end's overrides are already gone here, which is why back ends detach in their own
// destructors first. A second detach only hands the tree null again.
WindowBase::~WindowBase() { DetachTree(); }

void WindowBase::DetachTree() {
    if (document_.root) document_.root->AttachWindow(nullptr);
}

void WindowBase::DispatchTimer(TimerTarget* target, int id) {
    // A timer with a target never reaches the handler, so a target may use the same ids as the
    // handler.
    if (target != nullptr) target->OnTimer(id);
    else if (handler_ != nullptr) handler_->OnTimer(id);
}

void WindowBase::DispatchMessage(int message, int64_t wparam) {
    if (handler_ != nullptr) handler_->OnMessage(message, wparam);
}

bool WindowBase::DispatchFirstClose(WindowState& state, int result) {
    // The first request wins: closing with 1 and then with 2 leaves the result at 1 and calls
    // OnClose once.
    if (state.closed) return false;
    // The handler runs before the state changes, so during OnClose the window does not yet count
    // as closed.
    if (handler_ != nullptr) handler_->OnClose(result);
    state.closed = true;
    state.shown = false;
    state.result = result;
    return true;
}

int WindowBase::AddFont(const FontSpec& font) {
    int next = 0;
    for (const auto& [id, f] : document_.fonts) {
        // The id and the default flag are left out of the comparison, so a request that matches
        // the default font gets the default font's id.
        if (f.face == font.face && f.size == font.size && f.bold == font.bold && f.italic == font.italic &&
            f.underline == font.underline) {
            return id;
        }
        // The new id is one above the highest in use: with ids 0, 1 and 4 it is 5, and gaps are
        // not filled. An empty table gives 0.
        next = std::max(next, id + 1);
    }
    FontSpec added = font;
    added.id = next;
    // A copy of the default font's description must not become a second default.
    added.isDefault = false;
    document_.fonts[next] = added;
    return next;
}

Control* WindowBase::Find(std::string_view name) const { return FindControl(document_.root.get(), name); }

bool WindowBase::HasControl(const std::string& name) const { return Find(name) != nullptr; }

std::string WindowBase::GetText(const std::string& name) const {
    Control* c = Find(name);
    return c != nullptr ? c->Text() : std::string();
}

void WindowBase::SetText(const std::string& name, const std::string& text) {
    if (Control* c = Find(name)) {
        c->SetText(text);
        Invalidate();
    }
}

bool WindowBase::IsVisible(const std::string& name) const {
    Control* c = Find(name);
    return c != nullptr && c->IsVisible();
}

void WindowBase::SetVisible(const std::string& name, bool visible) {
    if (Control* c = Find(name)) {
        c->SetVisible(visible);
        Invalidate();
    }
}

bool WindowBase::IsEnabled(const std::string& name) const {
    Control* c = Find(name);
    return c != nullptr && c->IsEnabled();
}

void WindowBase::SetEnabled(const std::string& name, bool enabled) {
    if (Control* c = Find(name)) {
        c->SetEnabled(enabled);
        Invalidate();
    }
}

int WindowBase::GetSelectedPage(const std::string& tab) const {
    auto* t = dynamic_cast<TabLayout*>(Find(tab));
    return t != nullptr ? t->SelectedIndex() : -1;
}

void WindowBase::SelectPage(const std::string& tab, int index) {
    if (auto* t = dynamic_cast<TabLayout*>(Find(tab))) {
        if (t->SelectItem(index)) Invalidate();
    }
}

int WindowBase::GetProgressValue(const std::string& name) const {
    auto* p = dynamic_cast<Progress*>(Find(name));
    // A name that is no progress bar reads as 0, just like a bar standing at 0.
    return p != nullptr ? p->Value() : 0;
}

void WindowBase::SetProgressValue(const std::string& name, int value) {
    if (auto* p = dynamic_cast<Progress*>(Find(name))) {
        p->SetValue(value);
        Invalidate();
    }
}

bool WindowBase::IsSelected(const std::string& name) const {
    auto* o = dynamic_cast<Option*>(Find(name));
    return o != nullptr && o->IsSelected();
}

void WindowBase::SetSelected(const std::string& name, bool selected) {
    if (Control* c = Find(name)) {
        // The list of changed options only decides whether to repaint here; Activate uses the same
        // helper and notifies from its list.
        if (!ApplySelection(c, selected).empty()) Invalidate();
    }
}

// The group is cleared before the option itself is set, which puts the given option last in the
// list. With A selected, selecting B of the same group returns A, B; selecting B again returns
// nothing. Deselecting touches only the given option, so a group can end up with none selected.
std::vector<Control*> WindowBase::ApplySelection(Control* control, bool selected) {
    std::vector<Control*> changed;
    auto* option = dynamic_cast<Option*>(control);
    if (option == nullptr) return changed;
    // An empty group name means the option stands alone; without this test all ungrouped options
    // would clear one another.
    if (selected && !option->Group().empty()) {
        WalkControls(document_.root.get(), [&](Control& c) {
            auto* other = dynamic_cast<Option*>(&c);
            if (other != nullptr && other != option && other->IsSelected() && other->Group() == option->Group()) {
                other->SetSelected(false);
                changed.push_back(other);
            }
            return true;
        });
    }
    if (option->IsSelected() != selected) {
        option->SetSelected(selected);
        changed.push_back(option);
    }
    return changed;
}

std::string WindowBase::GetGroup(const std::string& name) const {
    auto* o = dynamic_cast<Option*>(Find(name));
    return o != nullptr ? o->Group() : std::string();
}

int WindowBase::GetChildCount(const std::string& container) const {
    Control* c = Find(container);
    Container* box = c != nullptr ? c->AsContainer() : nullptr;
    return box != nullptr ? box->ChildCount() : 0;
}

std::string WindowBase::GetChildName(const std::string& container, int index) const {
    Control* c = Find(container);
    Container* box = c != nullptr ? c->AsContainer() : nullptr;
    Control* child = box != nullptr ? box->ChildAt(index) : nullptr;
    // No such child and a child without a name both give an empty string.
    return child != nullptr ? child->Name() : std::string();
}

std::string WindowBase::GetChildUserData(const std::string& container, int index) const {
    Control* c = Find(container);
    Container* box = c != nullptr ? c->AsContainer() : nullptr;
    Control* child = box != nullptr ? box->ChildAt(index) : nullptr;
    return child != nullptr ? child->UserData() : std::string();
}

void WindowBase::RemoveChildAt(const std::string& container, int index) {
    Control* c = Find(container);
    if (Container* box = c != nullptr ? c->AsContainer() : nullptr) {
        if (box->RemoveAt(index)) Invalidate();
    }
}

std::string WindowBase::GetUserData(const std::string& name) const {
    Control* c = Find(name);
    return c != nullptr ? c->UserData() : std::string();
}

int WindowBase::GetSelectedIndex(const std::string& list) const {
    auto* combo = dynamic_cast<Combo*>(Find(list));
    return combo != nullptr ? combo->SelectedIndex() : -1;
}

void WindowBase::SelectItem(const std::string& list, int index) {
    if (auto* combo = dynamic_cast<Combo*>(Find(list))) {
        if (combo->SelectItem(index)) Invalidate();
    }
}

int WindowBase::GetFixedHeight(const std::string& name) const {
    Control* c = Find(name);
    return c != nullptr ? c->Style().height : 0;
}

void WindowBase::SetFixedHeight(const std::string& name, int height) {
    if (Control* c = Find(name)) {
        c->SetFixedHeight(height);
        Invalidate();
    }
}

WindowView::Rect WindowBase::GetInset(const std::string& name) const {
    Control* c = Find(name);
    // Inside this class a plain Rect is the one from WindowView, so the toolkit's type is spelled
    // out and the four sides are copied across. Controls that are neither containers nor rich
    // edits keep the initial value.
    toolkit::Rect inset;
    if (c == nullptr) return {};
    if (const Container* box = c->AsContainer()) inset = box->Inset();
    else if (auto* rich = dynamic_cast<RichEdit*>(c)) inset = rich->Inset();
    return {inset.left, inset.top, inset.right, inset.bottom};
}

void WindowBase::SetInset(const std::string& name, const Rect& inset) {
    Control* c = Find(name);
    if (Container* box = c != nullptr ? c->AsContainer() : nullptr) {
        box->SetInset(toolkit::Rect{inset.left, inset.top, inset.right, inset.bottom});
        Invalidate();
    }
}

}  // namespace toolkit
