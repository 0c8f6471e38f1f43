/*
 * Describes a hand-drawn window to assistive technology by giving its drawing surface ATK children
 * that stand for toolkit controls. A query on the surface goes through Owner to the window's
 * Accessibility, whose Build walks the control tree when the list is stale. Each child object
 * points back to its control and answers name, state, position and actions from it on demand, so
 * little is cached. Links and list items are made as parts when a child is asked for. Actions go
 * back through the ScreenWindow, which sends the notifications.
 */
#include "gtk/Accessibility.h"

#include <algorithm>
#include <atk/atk.h>
#include <gtk/gtk.h>
#include <gtk/gtk-a11y.h>

#include "gtk/ScreenWindow.h"
#include "text/Text.h"
#include "toolkit/Button.h"
#include "toolkit/Combo.h"
#include "toolkit/ControlTree.h"
#include "toolkit/Edit.h"
#include "toolkit/Markup.h"
#include "toolkit/Progress.h"

namespace gtkui {
namespace {

// One drawn control, or one part of it (a link of a text, an item of a list).
struct ControlAccessible {
    // Must stay the first member: GObject hands out AtkObject pointers, and Self casts them
    // straight to this struct.
    AtkObject parent;
    ScreenWindow* window;
    toolkit::Control* control;  // null once the control is gone
    int part;                   // -1: the control; else the link or item index
};

struct SurfaceAccessible;  // a GtkWidgetAccessible with our children

GType ControlAccessibleType();
AtkObject* NewControlAccessible(ScreenWindow* window, toolkit::Control* control, int part, AtkObject* parent);

ControlAccessible* Self(gpointer p) { return reinterpret_cast<ControlAccessible*>(p); }

// One link can be split into several runs by style changes inside it, so the text of every run
// with this link index is joined.
std::string LinkText(const std::string& text, int link) {
    std::string out;
    for (const auto& run : toolkit::ParseMarkup(text)) {
        if (run.kind == toolkit::RunKind::Text && run.style.link == link) out += run.text;
    }
    return out;
}

int PartCount(const toolkit::Control& c) {
    if (auto* combo = dynamic_cast<const toolkit::Combo*>(&c)) return combo->ChildCount();
    if (c.Style().showHtml) return toolkit::CountLinks(c.Text());
    return 0;
}

// The first match wins, so the order matters: a control that answers to both CheckBox and Button
// is reported as a check box. An option that belongs to a group is a radio button, one without a
// group a toggle button.
AtkRole RoleOf(const toolkit::Control& c, int part) {
    if (part >= 0) return c.HasInterface("Combo") ? ATK_ROLE_LIST_ITEM : ATK_ROLE_LINK;
    if (c.HasInterface("CheckBox")) return ATK_ROLE_CHECK_BOX;
    if (auto* option = dynamic_cast<const toolkit::Option*>(&c)) {
        return option->Group().empty() ? ATK_ROLE_TOGGLE_BUTTON : ATK_ROLE_RADIO_BUTTON;
    }
    if (c.HasInterface("Button")) return ATK_ROLE_PUSH_BUTTON;
    if (c.HasInterface("Combo")) return ATK_ROLE_COMBO_BOX;
    if (c.HasInterface("Edit")) return ATK_ROLE_ENTRY;
    if (c.HasInterface("Progress")) return ATK_ROLE_PROGRESS_BAR;
    return ATK_ROLE_LABEL;
}

// A combo is named by its selected text and an item by its own text. Other controls use their text
// without markup, then the tool tip, then the control's name, so that a button showing only a
// picture still has something to be read out.
const gchar* GetName(AtkObject* obj) {
    ControlAccessible* self = Self(obj);
    if (self->control == nullptr) return nullptr;
    const toolkit::Control& c = *self->control;
    std::string name;
    if (auto* combo = dynamic_cast<const toolkit::Combo*>(&c)) {
        name = self->part >= 0 ? (combo->ChildAt(self->part) ? combo->ChildAt(self->part)->Text() : "")
                               : combo->SelectedText();
    } else if (self->part >= 0) {
        name = LinkText(c.Text(), self->part);
    } else {
        name = c.Style().showHtml ? toolkit::MarkupToPlainText(c.Text()) : c.Text();
        if (name.empty()) name = c.Style().toolTip.empty() ? c.Name() : c.Style().toolTip;
    }
    // The name lives as long as the object's own copy.
    g_object_set_data_full(G_OBJECT(obj), "oi-name", g_strdup(text::Trim(name).c_str()), g_free);
    // Storing a new copy frees the one before, so the returned pointer is good only until the next
    // GetName on the same object.
    return static_cast<const gchar*>(g_object_get_data(G_OBJECT(obj), "oi-name"));
}

gint GetChildCount(AtkObject* obj) {
    ControlAccessible* self = Self(obj);
    return self->control != nullptr && self->part < 0 ? PartCount(*self->control) : 0;
}

// ATK expects ref_child to return a reference the caller owns; the one from g_object_new is passed
// on. A part has a child count of 0, so the tree ends there.
AtkObject* RefChild(AtkObject* obj, gint i) {
    ControlAccessible* self = Self(obj);
    if (self->control == nullptr || i < 0 || i >= GetChildCount(obj)) return nullptr;
    return NewControlAccessible(self->window, self->control, i, obj);
}

AtkStateSet* RefStateSet(AtkObject* obj) {
    AtkStateSet* set = atk_state_set_new();
    ControlAccessible* self = Self(obj);
    // Assistive technology may hold a reference longer than the control lives; such an object
    // reports only that it is defunct.
    if (self->control == nullptr) {
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    const toolkit::Control& c = *self->control;
    // Set without a test, because Build lists only controls that are shown and overlap the client
    // area.
    atk_state_set_add_state(set, ATK_STATE_VISIBLE);
    atk_state_set_add_state(set, ATK_STATE_SHOWING);
    if (c.IsEnabledInTree()) {
        atk_state_set_add_state(set, ATK_STATE_ENABLED);
        atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
    }
    // The part test keeps the checked state on the option itself and off links inside its text.
    if (auto* option = dynamic_cast<const toolkit::Option*>(&c); option && self->part < 0) {
        if (option->IsSelected()) atk_state_set_add_state(set, ATK_STATE_CHECKED);
    }
    if (auto* combo = dynamic_cast<const toolkit::Combo*>(&c); combo && self->part >= 0) {
        atk_state_set_add_state(set, ATK_STATE_SELECTABLE);
        if (combo->SelectedIndex() == self->part) atk_state_set_add_state(set, ATK_STATE_SELECTED);
    }
    // Focus belongs to whole controls, so list items and links are never reported as focusable.
    if (self->part < 0 && (c.HasInterface("Button") || c.HasInterface("Combo") || c.HasInterface("Edit"))) {
        atk_state_set_add_state(set, ATK_STATE_FOCUSABLE);
        if (self->window->FocusedControl() == &c) atk_state_set_add_state(set, ATK_STATE_FOCUSED);
    }
    if (c.HasInterface("Edit")) atk_state_set_add_state(set, ATK_STATE_EDITABLE);
    return set;
}

void GetExtents(AtkComponent* component, gint* x, gint* y, gint* w, gint* h, AtkCoordType type) {
    ControlAccessible* self = Self(component);
    *x = *y = *w = *h = 0;
    // The outputs are zeroed first, so a defunct object reports an empty rectangle.
    if (self->control == nullptr) return;
    const toolkit::Rect& r = self->control->Rectangle();
    int ox = 0, oy = 0;
    // Control rectangles are relative to the surface. Screen coordinates add the surface's origin:
    // left 10 in a surface at x 200 gives 210. Other coordinate types get the rectangle unshifted.
    if (type == ATK_XY_SCREEN) {
        if (GdkWindow* w = gtk_widget_get_window(self->window->Surface())) gdk_window_get_origin(w, &ox, &oy);
    }
    *x = r.left + ox;
    *y = r.top + oy;
    *w = r.Width();
    *h = r.Height();
}

void InitComponent(gpointer iface, gpointer) { static_cast<AtkComponentIface*>(iface)->get_extents = GetExtents; }

// Each object has at most one action, at index 0. What it does depends on the object: a list item
// is selected, a link sends "link" with its index, and a whole control is activated. FALSE tells
// the caller that nothing was done.
gboolean DoAction(AtkAction* action, gint i) {
    ControlAccessible* self = Self(action);
    if (i != 0 || self->control == nullptr) return FALSE;
    if (auto* combo = dynamic_cast<toolkit::Combo*>(self->control); combo && self->part >= 0) {
        // Read before SelectItem changes it, because the notification carries both the new and the
        // old index.
        int previous = combo->SelectedIndex();
        if (self->window->Reachable(combo) == nullptr || !combo->SelectItem(self->part)) return FALSE;
        // Choosing the item that is already selected succeeds without a notification, so handlers
        // see only real changes.
        if (previous != self->part) self->window->SendNotify("itemselect", combo, self->part, previous);
        return TRUE;
    }
    if (self->part >= 0) {
        if (self->window->Reachable(self->control) == nullptr) return FALSE;
        self->window->SendNotify("link", self->control, self->part);
        return TRUE;
    }
    return self->window->Activate(self->window->Reachable(self->control)) ? TRUE : FALSE;
}

// Must agree with DoAction: parts and buttons offer the one action, while other whole controls
// offer none.
gint ActionCount(AtkAction* action) {
    ControlAccessible* self = Self(action);
    if (self->control == nullptr) return 0;
    return self->part >= 0 || self->control->HasInterface("Button") ? 1 : 0;
}

const gchar* ActionName(AtkAction*, gint i) { return i == 0 ? "click" : nullptr; }

void InitAction(gpointer iface, gpointer) {
    auto* a = static_cast<AtkActionIface*>(iface);
    a->do_action = DoAction;
    a->get_n_actions = ActionCount;
    a->get_name = ActionName;
}

// The text is newly allocated and the caller frees it. A control that is gone reads as 0 and "0%".
void ValueAndText(AtkValue* value, gdouble* current, gchar** text) {
    ControlAccessible* self = Self(value);
    auto* bar = self->control != nullptr ? dynamic_cast<const toolkit::Progress*>(self->control) : nullptr;
    *current = bar != nullptr ? bar->Value() : 0;
    if (text != nullptr) *text = g_strdup_printf("%d%%", bar != nullptr ? bar->Value() : 0);
}

// The caller owns the returned range. Without a live progress bar it is 0 to 100.
AtkRange* Range(AtkValue* value) {
    ControlAccessible* self = Self(value);
    auto* bar = self->control != nullptr ? dynamic_cast<const toolkit::Progress*>(self->control) : nullptr;
    return atk_range_new(bar != nullptr ? bar->Min() : 0, bar != nullptr ? bar->Max() : 100, nullptr);
}

void InitValue(gpointer iface, gpointer) {
    auto* v = static_cast<AtkValueIface*>(iface);
    v->get_value_and_text = ValueAndText;
    v->get_range = Range;
}

// Replaces only these slots of the class; the rest keeps AtkObject's behaviour, including the
// role, which is stored per object by NewControlAccessible.
void InitControlClass(gpointer klass, gpointer) {
    auto* atk = static_cast<AtkObjectClass*>(klass);
    atk->get_name = GetName;
    atk->get_n_children = GetChildCount;
    atk->ref_child = RefChild;
    atk->ref_state_set = RefStateSet;
}

// A GType name can be registered only once per process, so the static initialiser does it on first
// use and later calls return the stored type. The interfaces are added there too, before an
// instance can exist.
GType ControlAccessibleType() {
    static GType type = [] {
        GType t = g_type_register_static_simple(ATK_TYPE_OBJECT, "OiControlAccessible", sizeof(AtkObjectClass),
                                                InitControlClass, sizeof(ControlAccessible), nullptr, GTypeFlags{});
        const GInterfaceInfo component{InitComponent, nullptr, nullptr};
        const GInterfaceInfo action{InitAction, nullptr, nullptr};
        g_type_add_interface_static(t, ATK_TYPE_COMPONENT, &component);
        g_type_add_interface_static(t, ATK_TYPE_ACTION, &action);
        return t;
    }();
    return type;
}

// Progress bars also carry a value.
GType ProgressAccessibleType() {
    // Derives from the control type, so names, states, extents and actions are inherited and only
    // the value interface is new.
    static GType type = [] {
        GType t = g_type_register_static_simple(ControlAccessibleType(), "OiProgressAccessible",
                                                sizeof(AtkObjectClass), nullptr, sizeof(ControlAccessible), nullptr,
                                                GTypeFlags{});
        const GInterfaceInfo value{InitValue, nullptr, nullptr};
        g_type_add_interface_static(t, ATK_TYPE_VALUE, &value);
        return t;
    }();
    return type;
}

// Returns an object with one reference, which passes to the caller: Build keeps it in children_,
// RefChild hands it on. Only a whole progress bar gets the value type; a part of one, such as a
// link, does not.
AtkObject* NewControlAccessible(ScreenWindow* window, toolkit::Control* control, int part, AtkObject* parent) {
    GType type = part < 0 && control->HasInterface("Progress") ? ProgressAccessibleType() : ControlAccessibleType();
    auto* obj = static_cast<AtkObject*>(g_object_new(type, nullptr));
    ControlAccessible* self = Self(obj);
    self->window = window;
    self->control = control;
    self->part = part;
    atk_object_set_role(obj, RoleOf(*control, part));
    atk_object_set_parent(obj, parent);
    return obj;
}

// Finds the way from the accessible to its widget, and from there to the window stored under
// "oi-window". The widget is null once it has been destroyed, so callers must handle a null owner.
Accessibility* Owner(AtkObject* surface) {
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(surface));
    auto* window = widget != nullptr ? static_cast<ScreenWindow*>(g_object_get_data(G_OBJECT(widget), "oi-window"))
                                     : nullptr;
    return window != nullptr ? &window->Access() : nullptr;
}

gint SurfaceChildCount(AtkObject* obj) {
    Accessibility* owner = Owner(obj);
    return owner != nullptr ? owner->ChildCount() : 0;
}

AtkObject* SurfaceRefChild(AtkObject* obj, gint i) {
    Accessibility* owner = Owner(obj);
    AtkObject* child = owner != nullptr ? owner->Child(i) : nullptr;
    // Child lends its pointer while ATK's caller will release what it gets; without the extra
    // reference that release would use up the one children_ holds.
    return child != nullptr ? static_cast<AtkObject*>(g_object_ref(child)) : nullptr;
}

void InitSurfaceAccessibleClass(gpointer klass, gpointer) {
    auto* atk = static_cast<AtkObjectClass*>(klass);
    atk->get_n_children = SurfaceChildCount;
    atk->ref_child = SurfaceRefChild;
}

// Asks GObject for the parent's class and instance sizes and reuses them, since the derived types
// add no fields. GObject rejects a type that is smaller than its parent.
GType TypeDerivedFrom(GType parent, const char* name, GClassInitFunc init) {
    GTypeQuery q;
    g_type_query(parent, &q);
    return g_type_register_static_simple(parent, name, q.class_size, init, q.instance_size, nullptr, GTypeFlags{});
}

GType SurfaceAccessibleType() {
    static GType type = TypeDerivedFrom(GTK_TYPE_WIDGET_ACCESSIBLE, "OiSurfaceAccessible", InitSurfaceAccessibleClass);
    return type;
}

// GTK wants the accessible type set during class initialisation; gtk_widget_get_accessible then
// creates a SurfaceAccessibleType object for each surface.
void InitSurfaceClass(gpointer klass, gpointer) {
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), SurfaceAccessibleType());
    gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), ATK_ROLE_PANEL);
}

GType SurfaceType() {
    static GType type = TypeDerivedFrom(GTK_TYPE_DRAWING_AREA, "OiSurface", InitSurfaceClass);
    return type;
}

// Controls the user works with, and progress bars, are listed even without text. A label counts
// only if something remains after trimming, so one holding just spaces is left out.
bool Described(const toolkit::Control& c) {
    if (c.HasInterface("Button") || c.HasInterface("Combo") || c.HasInterface("Edit") || c.HasInterface("Progress")) {
        return true;
    }
    return c.HasInterface("Label") && !c.HasInterface("ListLabelElement") && !text::Trim(c.Text()).empty();
}

}  // namespace

// The widget stores a plain pointer without a reference, so the window must outlive each use of it
// through Owner. The new widget has a floating reference, which the container it is added to takes
// over.
GtkWidget* Accessibility::NewSurface(ScreenWindow& window) {
    GtkWidget* surface = GTK_WIDGET(g_object_new(SurfaceType(), nullptr));
    g_object_set_data(G_OBJECT(surface), "oi-window", &window);
    return surface;
}

Accessibility::~Accessibility() {
    for (AtkObject* child : children_) Release(child);
}

// The pointer is cleared before the reference is dropped, because a screen reader may still hold
// the object and query it later.
void Accessibility::Release(AtkObject* child) {
    Self(child)->control = nullptr;
    g_object_unref(child);
}

// Climbs from each listed control to the root, so removing a panel also reaches the buttons inside
// it. It must run while the parent links are still intact.
void Accessibility::Forget(const toolkit::Control* control) {
    for (AtkObject* child : children_) {
        for (const toolkit::Control* c = Self(child)->control; c != nullptr; c = c->Parent()) {
            if (c == control) {
                Self(child)->control = nullptr;
                break;
            }
        }
    }
    // The cleared objects stay in children_ for now; they match no control in the next Build,
    // which releases them.
    built_ = false;
}

void Accessibility::Build() {
    if (built_) return;
    // Set before the work starts, so a query that arrives from within EnsureLayout returns at once
    // instead of building recursively, unless the flag is cleared meanwhile.
    built_ = true;
    // The filter below compares rectangles, so the layout has to be current first.
    window_.EnsureLayout();
    toolkit::WindowState state = window_.State();
    const toolkit::Rect client{0, 0, state.width, state.height};
    AtkObject* parent = gtk_widget_get_accessible(window_.Surface());
    std::vector<AtkObject*> previous = std::move(children_);
    children_.clear();
    toolkit::WalkControls(window_.Root(), [&](toolkit::Control& c) {
        // Controls outside the client area are skipped: in a window 400 wide, one that starts at
        // 420 does not overlap it. Returning true lets the walk go on.
        if (!c.IsShownInTree() || !Described(c) || c.Rectangle().Intersect(client).Empty()) return true;
        // A control keeps its object, so that listeners stay attached.
        auto kept = std::find_if(previous.begin(), previous.end(),
                                 [&](AtkObject* o) { return o != nullptr && Self(o)->control == &c; });
        // The reference moves with the pointer, and the emptied slot marks the object as taken, so
        // the last loop releases only those that were not reused.
        if (kept != previous.end()) {
            children_.push_back(*kept);
            *kept = nullptr;
        } else {
            children_.push_back(NewControlAccessible(&window_, &c, -1, parent));
        }
        return true;
    });
    for (AtkObject* gone : previous) {
        if (gone != nullptr) Release(gone);
    }
}

int Accessibility::ChildCount() {
    Build();
    return static_cast<int>(children_.size());
}

AtkObject* Accessibility::Child(int index) {
    Build();
    if (index < 0 || index >= static_cast<int>(children_.size())) return nullptr;
    return children_[static_cast<size_t>(index)];
}

// Does not call Build: an object that has not been made yet cannot have listeners.
void Accessibility::ValueChanged(const toolkit::Control* control) {
    for (AtkObject* child : children_) {
        if (Self(child)->control != control) continue;
        auto* bar = dynamic_cast<const toolkit::Progress*>(control);
        gchar* text = g_strdup_printf("%d%%", bar != nullptr ? bar->Value() : 0);
        // Handlers run before the emit returns, so the text can be freed right after it. The
        // property notification below serves listeners that watch "accessible-value" instead of
        // the signal.
        g_signal_emit_by_name(child, "value-changed", static_cast<gdouble>(bar != nullptr ? bar->Value() : 0), text);
        g_free(text);
        g_object_notify(G_OBJECT(child), "accessible-value");
    }
}

}  // namespace gtkui
