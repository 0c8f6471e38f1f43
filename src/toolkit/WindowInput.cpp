// The input half of WindowBase: layout upkeep, hit testing, pointer and
// keyboard routing. Shared by every back end.
#include <algorithm>

#include "toolkit/Button.h"
#include "toolkit/Combo.h"
#include "toolkit/Container.h"
#include "toolkit/ControlTree.h"
#include "toolkit/Edit.h"
#include "toolkit/LayoutPass.h"
#include "toolkit/Markup.h"
#include "toolkit/TextMeasurer.h"
#include "toolkit/WindowBase.h"

namespace toolkit {
namespace {

// Markup in the text counts only when the control shows it; otherwise the tags are plain
// characters and there are no links.
bool HasLinks(const Control& c) { return c.Style().showHtml && CountLinks(c.Text()) > 0; }

// Decides where InputTarget stops climbing. It is wider than Focusable: a text with links takes
// the pointer, but the focus goes to its single links, not to the text.
bool Reacts(const Control& c) {
    return c.HasInterface("Button") || c.HasInterface("Combo") || c.HasInterface("Edit") || HasLinks(c);
}

bool Focusable(const Control& c) {
    return c.HasInterface("Button") || c.HasInterface("Combo") || c.HasInterface("Edit");
}

// Whether node is control or lies under it.
bool IsWithin(const Control* node, const Control* control) {
    // The walk includes node itself, and a null node lies within nothing, so ForgetControl can
    // pass empty slots.
    for (; node != nullptr; node = node->Parent()) {
        if (node == control) return true;
    }
    return false;
}

// Searches depth first, narrowing the clip at each level, so the part of a child that sticks out
// of its parent cannot be hit. With a parent from 0 to 100 and a child from 80 to 140, the child
// answers only from 80 to 100.
Control* HitIn(Control& control, Point p, const Rect& clip) {
    Rect visible = control.Rectangle().Intersect(clip);
    if (!visible.Contains(p)) return nullptr;
    // A list's children are not searched, so a point on one of them hits the list itself.
    if (Container* box = control.AsContainer(); box != nullptr && !control.HasInterface("Combo")) {
        // Later children are painted over earlier ones.
        for (int i = box->ChildCount() - 1; i >= 0; --i) {
            Control* child = box->ChildAt(i);
            if (!child->IsVisible() || !box->IsChildShown(child)) continue;
            if (Control* hit = HitIn(*child, p, visible)) return hit;
        }
    }
    // A control that does not take the mouse returns null, and the search goes on with the sibling
    // beneath it and then the parent.
    return control.Style().mouse ? &control : nullptr;
}

}  // namespace

void WindowBase::SetTextMeasurer(const TextMeasurer* measurer) {
    measurer_ = measurer;
    // Sizes found with the previous measurer no longer hold, so the whole tree has to be placed
    // again.
    if (Control* root = Root()) root->NeedUpdate();
}

int WindowBase::EnsureLayout() {
    Control* root = Root();
    // inLayout_ stops a pass from starting another one when code run by the layout calls
    // UpdateLayout or HitTest.
    if (root == nullptr || !layoutPending_ || inLayout_) return 0;
    WindowState state = State();
    inLayout_ = true;
    int placed = LayoutPass(measurer_).Run(*root, toolkit::Rect{0, 0, state.width, state.height});
    inLayout_ = false;
    // Cleared after the run, so requests raised by the pass itself do not leave another one
    // pending.
    layoutPending_ = false;
    return placed;
}

void WindowBase::ForgetControl(const Control* control) {
    // Dropping only exact matches would leave pointers to descendants dangling. The test climbs
    // through Parent, so this must be called while the subtree is still linked. focusLink_ may
    // keep its old value, as it is ignored while focus_ is null.
    for (Control** slot : {&hot_, &pushed_, &focus_, &linkControl_}) {
        if (IsWithin(*slot, control)) *slot = nullptr;
    }
    if (linkControl_ == nullptr) hoveredLink_ = -1;
}

Control* WindowBase::HitTest(Point p) {
    // Rectangles are current only after the pending layout has run.
    EnsureLayout();
    Control* root = Root();
    if (root == nullptr || !root->IsVisible()) return nullptr;
    return HitIn(*root, p, root->Rectangle());
}

Control* WindowBase::InputTarget(Point p) {
    // A press on a label inside a button climbs to the button this way.
    for (Control* c = HitTest(p); c != nullptr; c = c->Parent()) {
        if (Reacts(*c)) return c;
    }
    return nullptr;
}

Control* WindowBase::Reachable(Control* c) const {
    WindowState state = State();
    // Null is accepted and returned, so callers can pass the result of Find or InputTarget
    // straight in.
    if (state.closed || !state.enabled) return nullptr;
    if (c == nullptr || !c->IsShownInTree() || !c->IsEnabledInTree() || !c->Style().mouse) return nullptr;
    return c;
}

void WindowBase::MouseMove(Point p) {
    // Reachability is tested after the climb: over a disabled button the target is null, and no
    // ancestor is tried instead.
    Control* target = Reachable(InputTarget(p));
    Control* linkControl = nullptr;
    int link = -1;
    if (target != nullptr && HasLinks(*target) && measurer_ != nullptr) {
        link = measurer_->LinkAt(*target, p);
        if (link >= 0) linkControl = target;
    }
    // Compared before the fields are overwritten; moving about within one button or one link asks
    // for no repaint.
    if (target != hot_ || linkControl != linkControl_ || link != hoveredLink_) Invalidate();
    hot_ = target;
    linkControl_ = linkControl;
    hoveredLink_ = link;
}

void WindowBase::MouseLeave() {
    if (hot_ != nullptr || linkControl_ != nullptr) Invalidate();
    // pushed_ is kept, so a pointer that leaves and comes back before the release still clicks.
    hot_ = nullptr;
    linkControl_ = nullptr;
    hoveredLink_ = -1;
}

void WindowBase::MouseDown(Point p) {
    // Brings hot_ up to date for p, since a press may arrive without a move before it.
    MouseMove(p);
    pushed_ = hot_;
    if (pushed_ == nullptr) return;
    Invalidate();
    // Pressing a text with links leaves the focus where it was.
    if (Focusable(*pushed_)) {
        focus_ = pushed_;
        focusLink_ = -1;
    }
    focusVisible_ = false;
    if (auto* edit = dynamic_cast<Edit*>(pushed_)) OnEditFocus(*edit);
}

void WindowBase::MouseUp(Point p) {
    Control* pressed = pushed_;
    // Cleared before the handler can be called below, so it never sees this press as still held.
    pushed_ = nullptr;
    if (pressed == nullptr) return;
    Invalidate();
    // Looks again at what lies under the release point; a control disabled or hidden since the
    // press is no longer hot and gets no click.
    MouseMove(p);
    if (hot_ != pressed) return;  // released elsewhere: no click
    if (HasLinks(*pressed)) {
        // The link under the release counts, even if the press fell on another part of the same
        // text.
        if (linkControl_ == pressed && hoveredLink_ >= 0) SendNotify("link", pressed, hoveredLink_);
    } else if (auto* combo = dynamic_cast<Combo*>(pressed)) {
        OnDropDown(*combo);
    } else {
        Activate(pressed);
    }
}

namespace {

// A button of the title bar: it begins inside the caption band.
bool InTitleBar(const Control& c, const Rect& caption) {
    // An empty caption band means no title bar. With a band from 0 to 30, a button whose top is 8
    // belongs to it and one whose top is 30 does not.
    return caption.bottom > caption.top && c.Rectangle().top < caption.bottom;
}

// Rows from the top: a stop whose middle lies within the current row's
// height joins it; each row runs from the left. The tree's order decides
// between equals (the links of one text).
template <typename Stop>
void SortInReadingOrder(std::vector<Stop>& stops) {
    std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) {
        return a.control->Rectangle().top < b.control->Rectangle().top;
    });
    std::vector<size_t> rowOf(stops.size());
    int rowBottom = 0;
    size_t row = 0;
    for (size_t i = 0; i < stops.size(); ++i) {
        const Rect& r = stops[i].control->Rectangle();
        // With stops at 10 to 40, 14 to 34 and 38 to 58, the second has its middle at 24, above
        // 40, and joins the first row; the third has its middle at 48 and starts a new one.
        if (i == 0 || (r.top + r.bottom) / 2 >= rowBottom) {
            row = i;
            rowBottom = r.bottom;
        } else {
            // A taller stop stretches the row, so later stops are measured against the lower edge.
            rowBottom = std::max(rowBottom, r.bottom);
        }
        rowOf[i] = row;
    }
    std::vector<size_t> index(stops.size());
    for (size_t i = 0; i < index.size(); ++i) index[i] = i;
    // Indexes are sorted rather than stops, because rowOf is keyed by position in the list sorted
    // by top.
    std::stable_sort(index.begin(), index.end(), [&](size_t a, size_t b) {
        if (rowOf[a] != rowOf[b]) return rowOf[a] < rowOf[b];
        return stops[a].control->Rectangle().left < stops[b].control->Rectangle().left;
    });
    std::vector<Stop> sorted;
    for (size_t i : index) sorted.push_back(stops[i]);
    stops = std::move(sorted);
}

}  // namespace

std::vector<WindowBase::Stop> WindowBase::FocusOrder() {
    EnsureLayout();
    WindowState state = State();
    const toolkit::Rect client{0, 0, state.width, state.height};
    const toolkit::Rect& caption = Document().window.caption;
    std::vector<Stop> body, titleBar;
    WalkControls(Root(), [&](Control& c) {
        // Controls below the window's edge (the folded settings panel) are out of reach.
        if (Reachable(&c) == nullptr || c.Rectangle().Intersect(client).Empty()) return true;
        // Only focusable controls go to the title bar's list; links of a text inside the caption
        // stay with the body.
        std::vector<Stop>& into = Focusable(c) && InTitleBar(c, caption) ? titleBar : body;
        if (Focusable(c)) into.push_back({&c, -1});
        else if (HasLinks(c))
            for (int link = 0, n = CountLinks(c.Text()); link < n; ++link) into.push_back({&c, link});
        return true;
    });
    SortInReadingOrder(body);
    SortInReadingOrder(titleBar);
    body.insert(body.end(), titleBar.begin(), titleBar.end());
    return body;
}

void WindowBase::SetAccessibleName(const std::string& name, const std::string& text) {
    if (Control* c = Find(name)) {
        // A control with this name takes precedence over a group of the same name. The text is
        // stored as given, placeholders included.
        c->SetAttribute("accname", text);
        return;
    }
    WalkControls(Root(), [&](Control& c) {
        if (auto* option = dynamic_cast<Option*>(&c); option != nullptr && option->Group() == name)
            c.SetAttribute("accname", text);
        return true;
    });
}

void WindowBase::FocusControl(const std::string& name) {
    Control* c = Reachable(Find(name));
    if (c == nullptr || !Focusable(*c)) return;
    focus_ = c;
    focusLink_ = -1;
    focusVisible_ = true;
    Invalidate();
}

bool WindowBase::KeyPress(Key key, bool shift) {
    WindowState state = State();
    if (state.closed || !state.enabled) return false;
    switch (key) {
        case Key::Tab: {
            std::vector<Stop> order = FocusOrder();
            if (order.empty()) return false;
            // A focus that is null or has dropped out of the order is not found, and Tab then
            // starts at the first stop, or at the last with shift.
            auto it = std::find(order.begin(), order.end(), Stop{focus_, focus_ != nullptr ? focusLink_ : -1});
            long n = static_cast<long>(order.size());
            // Going back adds n - 1 instead of subtracting 1, which keeps the remainder from going
            // negative: with three stops, back from 0 is (0 + 2) % 3 = 2 and forward from 2 is (2
            // + 1) % 3 = 0.
            long index = it == order.end() ? (shift ? n - 1 : 0) : ((it - order.begin()) + (shift ? n - 1 : 1)) % n;
            focus_ = order[static_cast<size_t>(index)].control;
            focusLink_ = order[static_cast<size_t>(index)].link;
            focusVisible_ = true;
            if (auto* edit = dynamic_cast<Edit*>(focus_)) OnEditFocus(*edit);
            Invalidate();
            return true;
        }
        case Key::Enter:
        case Key::Space: {
            // The focused control may have been hidden or disabled since it took the focus.
            Control* c = Reachable(focus_);
            if (c == nullptr) return false;
            // The link number is checked against the present text, which may have changed since
            // Tab stopped there.
            if (focusLink_ >= 0) {
                // Links open with Enter only, as in a browser.
                if (key != Key::Enter || !HasLinks(*c) || focusLink_ >= CountLinks(c->Text())) return false;
                SendNotify("link", c, focusLink_);
                return true;
            }
            if (auto* combo = dynamic_cast<Combo*>(c)) {
                OnDropDown(*combo);
                return true;
            }
            return Activate(c);
        }
        // Without a reachable control of that name, null passes through and the key counts as
        // unused.
        case Key::Escape: return Activate(Reachable(Find("closebtn")));
    }
    return false;
}

bool WindowBase::Activate(Control* c) {
    if (c == nullptr || !c->HasInterface("Button")) return false;
    // Kept by name: the click handler may change the tree.
    std::string name = c->Name();
    SendNotify("click", c);
    auto* option = dynamic_cast<Option*>(name.empty() ? c : Find(name));
    // The click handler may have closed the window or removed the option; the press still counts
    // as handled, but no selection follows.
    if (option == nullptr || IsClosed()) return true;
    // An ungrouped option toggles. A grouped one can only be switched on, so pressing the selected
    // one changes nothing and sends no selectchanged.
    bool select = option->Group().empty() ? !option->IsSelected() : true;
    // ApplySelection finishes before the loop starts, so a handler told about the cleared option
    // already finds the new one selected.
    for (Control* changed : ApplySelection(option, select)) SendNotify("selectchanged", changed);
    return true;
}

void WindowBase::TypeText(Edit& edit, const std::string& text) {
    // The text is set first, so the handler reads the new text when it is notified.
    edit.SetText(text);
    SendNotify("textchanged", &edit);
}

void WindowBase::SendNotify(const std::string& type, const std::string& sender, int64_t wparam, int64_t lparam) {
    if (handler_ == nullptr) return;
    // The name is passed on even when no control bears it; the control pointer is then null.
    handler_->OnNotify(Notification{type, sender, Find(sender), wparam, lparam});
}

void WindowBase::SendNotify(const std::string& type, Control* sender, int64_t wparam, int64_t lparam) {
    if (handler_ == nullptr) return;
    // Uses the given pointer rather than a lookup, so a control without a name, or one sharing its
    // name with another, is still reported as itself.
    handler_->OnNotify(Notification{type, sender != nullptr ? sender->Name() : std::string(), sender, wparam, lparam});
}

}  // namespace toolkit
