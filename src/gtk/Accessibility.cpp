#include "gtk/Accessibility.h"

#include <algorithm>
#include <atk/atk.h>
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include "gtk/AccessibleNames.h"
#include "gtk/AccessibleText.h"
#include "gtk/ScreenWindow.h"
#include "text/Text.h"
#include "toolkit/Button.h"
#include "toolkit/Combo.h"
#include "toolkit/ControlTree.h"
#include "toolkit/Edit.h"
#include "toolkit/Markup.h"
#include "toolkit/Progress.h"
#include "toolkit/TextMeasurer.h"

namespace gtkui {
namespace {

GType ControlAccessibleType();

ControlAccessible* Self(gpointer p) { return reinterpret_cast<ControlAccessible*>(p); }

int PartCount(const toolkit::Control& c) {
    if (auto* combo = dynamic_cast<const toolkit::Combo*>(&c)) return combo->ChildCount();
    if (c.Style().showHtml) return toolkit::CountLinks(c.Text());
    return 0;
}

bool IsImage(const toolkit::Control& c) {
    return !c.HasInterface("Label") && !c.HasInterface("Progress") && !c.GetAttribute("accname").empty();
}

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
    if (IsImage(c)) return ATK_ROLE_IMAGE;
    return ATK_ROLE_LABEL;
}

bool TakesFocus(const toolkit::Control& c, int part) {
    if (part >= 0) return !c.HasInterface("Combo");  // a link
    return c.HasInterface("Button") || c.HasInterface("Combo") || c.HasInterface("Edit");
}

const gchar* Keep(AtkObject* obj, const char* key, const std::string& text) {
    // The text lives as long as the object's own copy.
    g_object_set_data_full(G_OBJECT(obj), key, g_strdup(text.c_str()), g_free);
    return static_cast<const gchar*>(g_object_get_data(G_OBJECT(obj), key));
}

const gchar* GetName(AtkObject* obj) {
    ControlAccessible* self = Self(obj);
    if (self->control == nullptr) return nullptr;
    return Keep(obj, "oi-name", AccessibleName(*self->window, *self->control, self->part));
}

gint GetChildCount(AtkObject* obj) {
    ControlAccessible* self = Self(obj);
    return self->control != nullptr && self->part < 0 ? PartCount(*self->control) : 0;
}

AtkObject* RefChild(AtkObject* obj, gint i) {
    ControlAccessible* self = Self(obj);
    if (self->control == nullptr || i < 0 || i >= GetChildCount(obj)) return nullptr;
    AtkObject* part = self->window->Access().Part(obj, i);
    return part != nullptr ? static_cast<AtkObject*>(g_object_ref(part)) : nullptr;
}

gint GetIndexInParent(AtkObject* obj) {
    ControlAccessible* self = Self(obj);
    if (self->control == nullptr) return -1;
    if (self->part >= 0) return self->part;
    Accessibility& access = self->window->Access();
    for (int i = 0, n = access.ChildCount(); i < n; ++i) {
        if (access.Child(i) == obj) return i;
    }
    return -1;
}

bool IsFocused(const ControlAccessible* self) {
    const ScreenWindow& w = *self->window;
    if (w.FocusedControl() != self->control) return false;
    return self->part < 0 ? w.FocusedLink() < 0
                          : !self->control->HasInterface("Combo") && w.FocusedLink() == self->part;
}

AtkStateSet* RefStateSet(AtkObject* obj) {
    AtkStateSet* set = atk_state_set_new();
    ControlAccessible* self = Self(obj);
    if (self->control == nullptr) {
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    const toolkit::Control& c = *self->control;
    atk_state_set_add_state(set, ATK_STATE_VISIBLE);
    atk_state_set_add_state(set, ATK_STATE_SHOWING);
    if (c.IsEnabledInTree()) {
        atk_state_set_add_state(set, ATK_STATE_ENABLED);
        atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
    }
    if (auto* option = dynamic_cast<const toolkit::Option*>(&c); option && self->part < 0) {
        atk_state_set_add_state(set, ATK_STATE_CHECKABLE);
        if (option->IsSelected()) atk_state_set_add_state(set, ATK_STATE_CHECKED);
    }
    if (auto* combo = dynamic_cast<const toolkit::Combo*>(&c); combo && self->part >= 0) {
        atk_state_set_add_state(set, ATK_STATE_SELECTABLE);
        if (combo->SelectedIndex() == self->part) atk_state_set_add_state(set, ATK_STATE_SELECTED);
    }
    if (TakesFocus(c, self->part)) {
        atk_state_set_add_state(set, ATK_STATE_FOCUSABLE);
        if (IsFocused(self)) atk_state_set_add_state(set, ATK_STATE_FOCUSED);
    }
    if (c.HasInterface("Edit")) {
        atk_state_set_add_state(set, ATK_STATE_SINGLE_LINE);
        if (auto* edit = dynamic_cast<const toolkit::Edit*>(&c); edit && !edit->IsReadOnly())
            atk_state_set_add_state(set, ATK_STATE_EDITABLE);
    }
    if (RoleOf(c, self->part) == ATK_ROLE_LABEL && c.Style().wordBreak)
        atk_state_set_add_state(set, ATK_STATE_MULTI_LINE);
    return set;
}

AtkRelationSet* RefRelationSet(AtkObject* obj) {
    AtkRelationSet* set = atk_relation_set_new();
    ControlAccessible* self = Self(obj);
    if (self->control == nullptr || self->part >= 0) return set;
    Accessibility& access = self->window->Access();
    if (toolkit::Control* label = LabelOf(*self->window, *self->control)) {
        if (AtkObject* target = access.ObjectOf(label))
            atk_relation_set_add_relation_by_type(set, ATK_RELATION_LABELLED_BY, target);
    }
    const std::string& name = self->control->Name();
    if (name.empty()) return set;
    for (int i = 0, n = access.ChildCount(); i < n; ++i) {
        ControlAccessible* other = Self(access.Child(i));
        if (other->control != nullptr && other->control->GetAttribute("labelledby") == name)
            atk_relation_set_add_relation_by_type(set, ATK_RELATION_LABEL_FOR, access.Child(i));
    }
    return set;
}

toolkit::Rect ExtentOf(const ControlAccessible* self) {
    const toolkit::Control& c = *self->control;
    if (self->part >= 0 && !c.HasInterface("Combo")) {
        const toolkit::TextMeasurer* measurer = self->window->Measurer();
        toolkit::Rect all;
        if (measurer != nullptr)
            for (const toolkit::Rect& box : measurer->LinkBoxes(c, self->part)) all = all.Union(box);
        if (!all.Empty()) return all;
    }
    return c.Rectangle();
}

void GetExtents(AtkComponent* component, gint* x, gint* y, gint* w, gint* h, AtkCoordType type) {
    ControlAccessible* self = Self(component);
    *x = *y = *w = *h = 0;
    if (self->control == nullptr) return;
    const toolkit::Rect r = ExtentOf(self);
    int ox = 0, oy = 0;
    if (GdkWindow* window = gtk_widget_get_window(self->window->Surface())) {
        if (type == ATK_XY_SCREEN) gdk_window_get_origin(window, &ox, &oy);
        else if (type == ATK_XY_WINDOW) gdk_window_get_position(window, &ox, &oy);
    }
    *x = r.left + ox;
    *y = r.top + oy;
    *w = r.Width();
    *h = r.Height();
}

gboolean GrabFocus(AtkComponent* component) {
    ControlAccessible* self = Self(component);
    if (self->control == nullptr || self->part >= 0 || !TakesFocus(*self->control, -1)) return FALSE;
    self->window->FocusControl(self->control->Name());
    return self->window->FocusedControl() == self->control;
}

void InitComponent(gpointer iface, gpointer) {
    auto* c = static_cast<AtkComponentIface*>(iface);
    c->get_extents = GetExtents;
    c->grab_focus = GrabFocus;
}

gboolean DoAction(AtkAction* action, gint i) {
    ControlAccessible* self = Self(action);
    if (i != 0 || self->control == nullptr) return FALSE;
    if (auto* combo = dynamic_cast<toolkit::Combo*>(self->control); combo && self->part >= 0) {
        int previous = combo->SelectedIndex();
        if (self->window->Reachable(combo) == nullptr || !combo->SelectItem(self->part)) return FALSE;
        if (previous != self->part) self->window->SendNotify("itemselect", combo, self->part, previous);
        self->window->Invalidate();
        return TRUE;
    }
    if (self->part >= 0) {
        // As Enter on the focused link.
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

const gchar* ActionName(AtkAction* action, gint i) {
    if (i != 0) return nullptr;
    ControlAccessible* self = Self(action);
    return self->control != nullptr && self->part >= 0 && !self->control->HasInterface("Combo") ? "jump" : "click";
}

void InitAction(gpointer iface, gpointer) {
    auto* a = static_cast<AtkActionIface*>(iface);
    a->do_action = DoAction;
    a->get_n_actions = ActionCount;
    a->get_name = ActionName;
}

int ValueOf(AtkValue* value) {
    ControlAccessible* self = Self(value);
    auto* bar = self->control != nullptr ? dynamic_cast<const toolkit::Progress*>(self->control) : nullptr;
    return bar != nullptr ? bar->Value() : 0;
}

// The value as a GValue: AT-SPI's bridge frees nothing it gets from the
// newer value-and-text call, so only the older calls are offered; the text
// ("40%") travels with the value-changed signal.
void CurrentValue(AtkValue* value, GValue* out) {
    g_value_init(out, G_TYPE_DOUBLE);
    g_value_set_double(out, ValueOf(value));
}

void Bound(AtkValue* value, GValue* out, bool maximum) {
    ControlAccessible* self = Self(value);
    auto* bar = self->control != nullptr ? dynamic_cast<const toolkit::Progress*>(self->control) : nullptr;
    g_value_init(out, G_TYPE_DOUBLE);
    g_value_set_double(out, bar == nullptr ? (maximum ? 100 : 0) : (maximum ? bar->Max() : bar->Min()));
}

void InitValue(gpointer iface, gpointer) {
    auto* v = static_cast<AtkValueIface*>(iface);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    v->get_current_value = CurrentValue;
    v->get_minimum_value = [](AtkValue* value, GValue* out) { Bound(value, out, false); };
    v->get_maximum_value = [](AtkValue* value, GValue* out) { Bound(value, out, true); };
    G_GNUC_END_IGNORE_DEPRECATIONS
}

void InitControlClass(gpointer klass, gpointer) {
    auto* atk = static_cast<AtkObjectClass*>(klass);
    atk->get_name = GetName;
    atk->get_n_children = GetChildCount;
    atk->ref_child = RefChild;
    atk->ref_state_set = RefStateSet;
    atk->ref_relation_set = RefRelationSet;
    atk->get_index_in_parent = GetIndexInParent;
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

GType DerivedWith(const char* name, GType iface, GInterfaceInitFunc init) {
    GType t = g_type_register_static_simple(ControlAccessibleType(), name, sizeof(AtkObjectClass), nullptr,
                                            sizeof(ControlAccessible), nullptr, GTypeFlags{});
    const GInterfaceInfo info{init, nullptr, nullptr};
    g_type_add_interface_static(t, iface, &info);
    return t;
}

// Progress bars also carry a value; texts, links and entries a text.
GType ProgressAccessibleType() {
    static GType type = DerivedWith("OiProgressAccessible", ATK_TYPE_VALUE, InitValue);
    return type;
}

GType TextAccessibleType() {
    static GType type = DerivedWith("OiTextAccessible", ATK_TYPE_TEXT, InitAccessibleText);
    return type;
}

AtkObject* NewControlAccessible(ScreenWindow* window, toolkit::Control* control, int part, AtkObject* parent) {
    const AtkRole role = RoleOf(*control, part);
    GType type = ControlAccessibleType();
    if (role == ATK_ROLE_PROGRESS_BAR) type = ProgressAccessibleType();
    else if (role == ATK_ROLE_LABEL || role == ATK_ROLE_ENTRY || role == ATK_ROLE_LINK) type = TextAccessibleType();
    auto* obj = static_cast<AtkObject*>(g_object_new(type, nullptr));
    ControlAccessible* self = Self(obj);
    self->window = window;
    self->control = control;
    self->part = part;
    atk_object_set_role(obj, role);
    atk_object_set_parent(obj, parent);
    return obj;
}

Accessibility* Owner(AtkObject* surface) {
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(surface));
    auto* window =
        widget != nullptr ? static_cast<ScreenWindow*>(g_object_get_data(G_OBJECT(widget), "oi-window")) : nullptr;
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

bool Described(const toolkit::Control& c) {
    if (c.HasInterface("Button") || c.HasInterface("Combo") || c.HasInterface("Edit") || c.HasInterface("Progress")) {
        return true;
    }
    if (IsImage(c)) return true;
    return c.HasInterface("Label") && !c.HasInterface("ListLabelElement") && !PlainText(c).empty();
}

// The states whose changes are announced, as bits.
int AnnouncedStates(AtkObject* obj) {
    AtkStateSet* set = atk_object_ref_state_set(obj);
    int bits = (atk_state_set_contains_state(set, ATK_STATE_CHECKED) ? 1 : 0) |
               (atk_state_set_contains_state(set, ATK_STATE_FOCUSED) ? 2 : 0);
    g_object_unref(set);
    return bits;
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
    if (idle_ != 0) g_source_remove(idle_);
    for (AtkObject* child : children_) Release(child);
    for (auto& [key, part] : parts_) Release(part);
}

void Accessibility::Release(AtkObject* child) {
    if (child == focused_) focused_ = nullptr;
    Self(child)->control = nullptr;
    g_object_unref(child);
}

void Accessibility::Invalidate() {
    built_ = false;
    Changed();
}

void Accessibility::Changed() {
    if (idle_ == 0) idle_ = g_idle_add_full(G_PRIORITY_LOW, &Accessibility::Idle, this, nullptr);
}

int Accessibility::Idle(void* self) {
    auto* access = static_cast<Accessibility*>(self);
    access->idle_ = 0;
    access->Announce();
    return G_SOURCE_REMOVE;
}

void Accessibility::Forget(const toolkit::Control* control) {
    auto within = [&](const toolkit::Control* c) {
        for (; c != nullptr; c = c->Parent())
            if (c == control) return true;
        return false;
    };
    for (AtkObject* child : children_) {
        if (within(Self(child)->control)) Self(child)->control = nullptr;
    }
    for (auto it = parts_.begin(); it != parts_.end();) {
        if (!within(it->first.first)) {
            ++it;
            continue;
        }
        Release(it->second);
        it = parts_.erase(it);
    }
    built_ = false;
}

void Accessibility::Build() {
    if (built_) return;
    built_ = true;
    window_.EnsureLayout();
    toolkit::WindowState state = window_.State();
    const toolkit::Rect client{0, 0, state.width, state.height};
    AtkObject* parent = gtk_widget_get_accessible(window_.Surface());
    std::vector<AtkObject*> previous = std::move(children_);
    children_.clear();
    toolkit::WalkControls(window_.Root(), [&](toolkit::Control& c) {
        if (!c.IsShownInTree() || !Described(c) || c.Rectangle().Intersect(client).Empty()) return true;
        // A control keeps its object, so that listeners stay attached.
        auto kept = std::find_if(previous.begin(), previous.end(),
                                 [&](AtkObject* o) { return o != nullptr && Self(o)->control == &c; });
        if (kept != previous.end()) {
            children_.push_back(*kept);
            *kept = nullptr;
        } else {
            children_.push_back(NewControlAccessible(&window_, &c, -1, parent));
        }
        return true;
    });
    for (AtkObject* gone : previous) {
        if (gone == nullptr) continue;
        const toolkit::Control* control = Self(gone)->control;
        for (auto it = parts_.begin(); it != parts_.end();) {
            if (it->first.first != control) {
                ++it;
                continue;
            }
            Release(it->second);
            it = parts_.erase(it);
        }
        g_signal_emit_by_name(parent, "children-changed::remove", -1, gone);
        Release(gone);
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

AtkObject* Accessibility::ObjectOf(const toolkit::Control* control) {
    Build();
    for (AtkObject* child : children_)
        if (Self(child)->control == control) return child;
    return nullptr;
}

AtkObject* Accessibility::Part(AtkObject* owner, int part) {
    ControlAccessible* self = Self(owner);
    if (self->control == nullptr) return nullptr;
    auto key = std::make_pair(static_cast<const toolkit::Control*>(self->control), part);
    auto it = parts_.find(key);
    if (it == parts_.end()) it = parts_.emplace(key, NewControlAccessible(&window_, self->control, part, owner)).first;
    return it->second;
}

void Accessibility::Announce() {
    std::vector<AtkObject*> before = children_;
    Build();
    AtkObject* surface = gtk_widget_get_accessible(window_.Surface());
    for (size_t i = 0; i < children_.size(); ++i) {
        if (std::find(before.begin(), before.end(), children_[i]) == before.end())
            g_signal_emit_by_name(surface, "children-changed::add", static_cast<gint>(i), children_[i]);
    }
    AtkObject* focused = nullptr;
    auto check = [&](AtkObject* obj) {
        const int now = AnnouncedStates(obj);
        const int was = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(obj), "oi-states")) - 1;
        g_object_set_data(G_OBJECT(obj), "oi-states", GINT_TO_POINTER(now + 1));
        if (now & 2) focused = obj;
        if (was >= 0 && ((now ^ was) & 1)) atk_object_notify_state_change(obj, ATK_STATE_CHECKED, (now & 1) != 0);
    };
    for (AtkObject* child : children_) {
        check(child);
        for (int i = 0, n = GetChildCount(child); i < n; ++i)
            if (!Self(child)->control->HasInterface("Combo")) check(Part(child, i));
    }
    if (focused == focused_) return;
    if (focused_ != nullptr) atk_object_notify_state_change(focused_, ATK_STATE_FOCUSED, FALSE);
    focused_ = focused;
    if (focused != nullptr) {
        atk_object_notify_state_change(focused, ATK_STATE_FOCUSED, TRUE);
    }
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

void Accessibility::Shown(bool owned) {
    AtkObject* top = gtk_widget_get_accessible(window_.Widget());
    if (!owned) {
        atk_object_set_role(top, ATK_ROLE_FRAME);
        return;
    }
    // A dialog rather than an alert: GTK's bridge trips over toplevels that
    // change to the alert role (dangling objects in its cache).
    atk_object_set_role(top, ATK_ROLE_DIALOG);
    atk_object_set_description(top, BoxDescription(window_).c_str());
}

void Accessibility::DescribeEntry(GtkWidget* entry, const toolkit::Control& edit) {
    AtkObject* obj = gtk_widget_get_accessible(entry);
    atk_object_set_name(obj, AccessibleName(window_, edit, -1).c_str());
    AtkRelationSet* relations = atk_object_ref_relation_set(obj);
    if (AtkRelation* old = atk_relation_set_get_relation_by_type(relations, ATK_RELATION_LABELLED_BY))
        atk_relation_set_remove(relations, old);
    g_object_unref(relations);
    if (toolkit::Control* label = LabelOf(window_, edit))
        if (AtkObject* target = ObjectOf(label)) atk_object_add_relationship(obj, ATK_RELATION_LABELLED_BY, target);
}

}  // namespace gtkui
