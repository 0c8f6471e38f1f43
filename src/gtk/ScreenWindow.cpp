/*
 * Puts a toolkit window on the screen as an undecorated GTK top-level. One surface paints the
 * whole control tree, and a real GTK entry is laid over it while an edit is in use. ScreenEvents
 * turns GTK signals into toolkit calls, and changes come back through Invalidate as a queued
 * redraw. Closes and posted messages pass through the system's queue under id_, so they are
 * handled from the loop and not inside the caller. state_ holds the shown, enabled and closed
 * flags that these paths consult.
 */
#include "gtk/ScreenWindow.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include "gtk/ComboPopup.h"
#include "gtk/GtkWindowSystem.h"
#include "log/Log.h"
#include "toolkit/Edit.h"
#include "toolkit/SkinPackage.h"

namespace gtkui {

// The callbacks receive the window as self, the user data given at connection. Returning TRUE ends
// GTK's handling of an event, while FALSE lets GTK's own handlers run as well.
struct ScreenEvents {
    static gboolean Draw(GtkWidget*, cairo_t* cr, gpointer self) {
        static_cast<ScreenWindow*>(self)->Draw(cr);
        return FALSE;
    }
    static toolkit::Point At(double x, double y) { return {static_cast<int>(x), static_cast<int>(y)}; }
    static gboolean Motion(GtkWidget*, GdkEventMotion* e, gpointer self) {
        auto* w = static_cast<ScreenWindow*>(self);
        w->MouseMove(At(e->x, e->y));
        // Comes after MouseMove because the cursor depends on the control that is now hot.
        w->UpdateCursor();
        return TRUE;
    }
    static gboolean Leave(GtkWidget*, GdkEventCrossing*, gpointer self) {
        static_cast<ScreenWindow*>(self)->MouseLeave();
        return TRUE;
    }
    static gboolean Press(GtkWidget* widget, GdkEventButton* e, gpointer self) {
        auto* w = static_cast<ScreenWindow*>(self);
        // On a double click GTK sends an extra GDK_2BUTTON_PRESS besides the two ordinary presses;
        // the type test drops it, so each physical press counts once.
        if (e->button != 1 || e->type != GDK_BUTTON_PRESS || !w->state_.enabled) return TRUE;
        toolkit::Point p = At(e->x, e->y);
        // Taking the focus also makes an active entry lose it, and EntryFocusOut then puts that
        // entry away before the press is handled.
        gtk_widget_grab_focus(widget);
        // Brings the hot control up to date with the press position, which may not have been
        // preceded by a motion event there.
        w->MouseMove(p);
        // Only bare caption starts a drag; a control lying within the caption is hot and gets the
        // press. The window manager then runs the move, so MouseDown is skipped and no control is
        // left pressed.
        if (w->HotControl() == nullptr && w->InCaption(p)) {
            gtk_window_begin_move_drag(GTK_WINDOW(w->window_), static_cast<int>(e->button), static_cast<int>(e->x_root),
                                       static_cast<int>(e->y_root), e->time);
            return TRUE;
        }
        w->MouseDown(p);
        return TRUE;
    }
    static gboolean Release(GtkWidget*, GdkEventButton* e, gpointer self) {
        auto* w = static_cast<ScreenWindow*>(self);
        if (e->button == 1 && w->state_.enabled) w->MouseUp(At(e->x, e->y));
        return TRUE;
    }
    static gboolean Key(GtkWidget*, GdkEventKey* e, gpointer self) {
        auto* w = static_cast<ScreenWindow*>(self);
        bool shift = (e->state & GDK_SHIFT_MASK) != 0;
        switch (e->keyval) {
            case GDK_KEY_Tab: return w->KeyPress(toolkit::Key::Tab, shift);
            // Shift+Tab commonly arrives as this separate key value, so the direction is fixed
            // here without looking at the modifier.
            case GDK_KEY_ISO_Left_Tab: return w->KeyPress(toolkit::Key::Tab, true);
            case GDK_KEY_Return:
            case GDK_KEY_KP_Enter: return w->KeyPress(toolkit::Key::Enter);
            case GDK_KEY_space: return w->KeyPress(toolkit::Key::Space);
            case GDK_KEY_Escape: return w->KeyPress(toolkit::Key::Escape);
            default: return FALSE;
        }
    }
    // Undecorated is not enough under Wayland: GTK asks KWin's decoration
    // protocol for a server frame unless told that the client draws its own,
    // which must happen before the window maps.
    static void Realized(GtkWidget* window, gpointer) {
#ifdef GDK_WINDOWING_WAYLAND
        GdkWindow* surface = gtk_widget_get_window(window);
        if (GDK_IS_WAYLAND_WINDOW(surface)) gdk_wayland_window_announce_csd(surface);
#else
        (void)window;
#endif
    }
    static gboolean Delete(GtkWidget*, GdkEvent*, gpointer self) {
        static_cast<ScreenWindow*>(self)->CloseFromOutside();
        // Keeps GTK from destroying the widget, which is its default answer to a delete event. The
        // window ends through the toolkit's close path, and the destructor destroys the widget.
        return TRUE;
    }
    static void EntryChanged(GtkEditable* editable, gpointer self) {
        auto* w = static_cast<ScreenWindow*>(self);
        // The window's own SetText moves the entry too: only a change the control
        // does not have yet is the user's.
        if (w->editing_ != nullptr && w->editing_->Text() != gtk_entry_get_text(GTK_ENTRY(editable)))
            w->TypeText(*w->editing_, gtk_entry_get_text(GTK_ENTRY(editable)));
    }
    static gboolean EntryFocusOut(GtkWidget* entry, GdkEvent*, gpointer self) {
        // Cleared before hiding, so that later changes to the entry's text reach no edit. What the
        // user typed has already been passed on by EntryChanged.
        static_cast<ScreenWindow*>(self)->editing_ = nullptr;
        gtk_widget_hide(entry);
        return FALSE;
    }
    static gboolean EntryKey(GtkWidget*, GdkEventKey* e, gpointer self) {
        // Tab leaves the entry for the next stop at once: the entry is the
        // edit's, not a stop of its own.
        if (e->keyval != GDK_KEY_Tab && e->keyval != GDK_KEY_ISO_Left_Tab) return FALSE;
        auto* w = static_cast<ScreenWindow*>(self);
        const bool shift = e->keyval == GDK_KEY_ISO_Left_Tab || (e->state & GDK_SHIFT_MASK) != 0;
        // The focus must move first: EntryFocusOut then hides the entry for the old edit. In the
        // opposite order it would hide an entry that KeyPress had just opened for the next edit.
        gtk_widget_grab_focus(w->area_);
        w->KeyPress(toolkit::Key::Tab, shift);
        return TRUE;
    }
    static gboolean EntryFocusIn(GtkWidget* entry, GdkEvent*, gpointer) {
        // The path is replaced as a whole more often than edited.
        gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
        return FALSE;
    }
};

namespace {

// Uses the first of the two images that can be loaded; with neither, the window gets no icon of
// its own.
void SetIcon(GtkWidget* window, toolkit::ImageCache& images) {
    for (const char* name : {"skin\\logo.png", "skin\\logo_running.png"}) {
        if (auto image = images.Get(name)) {
            gtk_window_set_icon(GTK_WINDOW(window), image->Pixbuf());
            return;
        }
    }
}

}  // namespace

// Registers itself to get an id, takes its size from the layout and builds the widgets. The inner
// widgets are shown at once, but the top-level stays hidden until ShowWindow.
ScreenWindow::ScreenWindow(GtkWindowSystem& system, toolkit::LayoutDocument document, toolkit::WindowHandler* handler)
    : WindowBase(std::move(document), handler), system_(system), id_(system.Register(this)) {
    state_.width = Document().window.size.cx;
    state_.height = Document().window.size.cy;
    SetTextMeasurer(&system_.Painter().Measurer());

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
    gtk_widget_set_app_paintable(window_, TRUE);
    if (!system_.Title().empty()) gtk_window_set_title(GTK_WINDOW(window_), system_.Title().c_str());
    GdkScreen* screen = gtk_widget_get_screen(window_);
    composited_ = gdk_screen_is_composited(screen) != FALSE;
    // Transparency needs both a layout that asks for it and a compositor. The visual has to be
    // chosen before the window is realized, as it cannot change afterwards.
    if (Document().window.bkTrans && composited_) {
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window_, rgba);
    }
    SetIcon(window_, system_.Images());
    g_signal_connect(window_, "delete-event", G_CALLBACK(ScreenEvents::Delete), this);
    // Connected to run after GTK's own realize handler, which creates the GdkWindow that Realized
    // uses.
    g_signal_connect_after(window_, "realize", G_CALLBACK(ScreenEvents::Realized), nullptr);

    fixed_ = gtk_fixed_new();
    area_ = Accessibility::NewSurface(*this);
    // Key events go to the focused widget, so the surface must be able to take the focus; the mask
    // below asks for the pointer events that the handlers need.
    gtk_widget_set_can_focus(area_, TRUE);
    gtk_widget_add_events(area_, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                     GDK_LEAVE_NOTIFY_MASK | GDK_KEY_PRESS_MASK);
    gtk_widget_set_size_request(area_, state_.width, state_.height);
    g_signal_connect(area_, "draw", G_CALLBACK(ScreenEvents::Draw), this);
    g_signal_connect(area_, "motion-notify-event", G_CALLBACK(ScreenEvents::Motion), this);
    g_signal_connect(area_, "leave-notify-event", G_CALLBACK(ScreenEvents::Leave), this);
    g_signal_connect(area_, "button-press-event", G_CALLBACK(ScreenEvents::Press), this);
    g_signal_connect(area_, "button-release-event", G_CALLBACK(ScreenEvents::Release), this);
    g_signal_connect(area_, "key-press-event", G_CALLBACK(ScreenEvents::Key), this);
    gtk_fixed_put(GTK_FIXED(fixed_), area_, 0, 0);

    gtk_container_add(GTK_CONTAINER(window_), fixed_);
    gtk_widget_show(fixed_);
    gtk_widget_show(area_);
}

// The popup and the control tree are let go while the window is still registered. Unregister then
// drops the id and its timers. The widget is destroyed within the body, while the members still
// exist, because signals raised by its destruction carry a pointer to this object.
ScreenWindow::~ScreenWindow() {
    ComboPopup::CloseFor(*this);
    DetachTree();
    system_.Unregister(id_);
    if (window_ != nullptr) gtk_widget_destroy(window_);
}

void ScreenWindow::Draw(cairo_t* cr) {
    cairo_save(cr);
    // With the SOURCE operator the transparent colour replaces what is there; under the default
    // OVER it would change nothing. The restore gives the painter back the normal operator.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    system_.Painter().Paint(cr, *this);
}

void ScreenWindow::UpdateShape() {
    if (composited_ || !Document().window.bkTrans || window_ == nullptr) return;
    // Without a compositor the transparent corners are cut out of the window.
    render::Surface painted = system_.Painter().Render(*this);
    // The region covers the pixels that are mostly opaque, so the mask has to be made again
    // whenever the painted outline changes, as after a new height. GTK keeps its own copy of it.
    cairo_region_t* region = gdk_cairo_region_create_from_surface(painted.get());
    gtk_widget_shape_combine_region(window_, region);
    cairo_region_destroy(region);
}

bool ScreenWindow::InCaption(toolkit::Point p) const {
    const toolkit::Rect& c = Document().window.caption;
    // A right edge of zero or less stands for the full window width. Right and bottom are
    // exclusive: in a window 600 wide with a caption from 0 to 30, the point (599, 29) is inside
    // and (600, 29) is not.
    int right = c.right > 0 ? c.right : state_.width;
    return p.x >= c.left && p.x < right && p.y >= c.top && p.y < c.bottom;
}

void ScreenWindow::ResizeWindow(int height) {
    state_.height = height;
    // The user cannot resize the window, so its size follows what the surface requests; the
    // request has to change along with the resize. The shape comes last because it paints the
    // window at its new height.
    gtk_widget_set_size_request(area_, state_.width, height);
    gtk_window_resize(GTK_WINDOW(window_), state_.width, height);
    InvalidateLayout();
    Invalidate();
    UpdateShape();
}

void ScreenWindow::CloseFromOutside() {
    // While a box is open its owner waits for the answer: the box comes
    // forward instead.
    if (ScreenWindow* box = system_.OwnedWindow(this)) {
        gtk_window_present(GTK_WINDOW(box->window_));
        return;
    }
    // A disabled window ignores the request even when no owned box is found.
    if (!state_.enabled) return;
    // As the close button would: the running page has none of its own, yet
    // the controller's close rule (the cancel question) holds there too.
    toolkit::Control* close = Find("closebtn");
    // Without such a control the window closes with result 0. With one that is disabled, itself or
    // through a parent, nothing happens, so a page can hold the window open.
    if (close == nullptr) CloseWindow(0);
    else if (close->IsEnabledInTree()) Activate(close);
}

// Centres over a shown owner, otherwise in the work area of a monitor. SetOwner must come first,
// as owner_ decides between the two.
void ScreenWindow::CenterWindow() {
    state_.centered = true;
    if (owner_ != nullptr && owner_->state_.shown) {
        // The compositor or GTK places it over its owner; nothing else can
        // place windows under Wayland.
        gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER_ON_PARENT);
        return;
    }
    // GTK's own centring asks where the pointer is, which a display without
    // input devices cannot tell; under Wayland the move below does nothing.
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_NONE);
    GdkDisplay* display = gtk_widget_get_display(window_);
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    // The work area leaves out panels and may not start at zero: with an area of 1920 by 1040 at
    // (0, 40), a window of 600 by 400 goes to (660, 360).
    gtk_window_move(GTK_WINDOW(window_), area.x + (area.width - state_.width) / 2,
                    area.y + (area.height - state_.height) / 2);
}

void ScreenWindow::ShowWindow(bool show) {
    state_.shown = show;
    if (show) {
        state_.minimized = false;
        // The shape is set before the window appears, so the cut corners are not seen filled for a
        // moment.
        UpdateShape();
        gtk_widget_show(window_);
        gtk_window_present(GTK_WINDOW(window_));
        gtk_widget_grab_focus(area_);
        access_.Shown(owner_ != nullptr);
    } else {
        // The drop-down must not stay open over a window that is no longer visible.
        ComboPopup::CloseFor(*this);
        gtk_widget_hide(window_);
    }
}

void ScreenWindow::MinimizeWindow() {
    state_.minimized = true;
    gtk_window_iconify(GTK_WINDOW(window_));
}

void ScreenWindow::RestoreWindow() {
    state_.minimized = false;
    gtk_window_deiconify(GTK_WINDOW(window_));
}

// Two barriers work together: the flag is tested by Press, Release and CloseFromOutside, while the
// insensitive container keeps GTK from passing input to the surface and the entry.
void ScreenWindow::EnableWindow(bool enabled) {
    state_.enabled = enabled;
    gtk_widget_set_sensitive(fixed_, enabled);
}

void ScreenWindow::SetOwner(toolkit::Window* owner) {
    // An owner that is not a ScreenWindow counts as none. The pointer is borrowed: CenterWindow
    // and OwnedWindow read it later.
    owner_ = dynamic_cast<ScreenWindow*>(owner);
    gtk_window_set_transient_for(GTK_WINDOW(window_), owner_ != nullptr ? GTK_WINDOW(owner_->window_) : nullptr);
    gtk_window_set_type_hint(GTK_WINDOW(window_),
                             owner_ != nullptr ? GDK_WINDOW_TYPE_HINT_DIALOG : GDK_WINDOW_TYPE_HINT_NORMAL);
}

void ScreenWindow::UpdateCursor() {
    GdkWindow* w = gtk_widget_get_window(area_);
    // Before the surface is realized there is no GdkWindow to carry a cursor.
    if (w == nullptr) return;
    const char* name = "default";
    // A link comes before the style of the hot control, so it shows the hand even inside a control
    // with another cursor.
    if (LinkControl() != nullptr) name = "pointer";
    else if (const toolkit::Control* hot = HotControl()) {
        if (hot->Style().cursor == toolkit::Cursor::Hand) name = "pointer";
        else if (hot->Style().cursor == toolkit::Cursor::IBeam || hot->HasInterface("Edit")) name = "text";
    }
    GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(w), name);
    gdk_window_set_cursor(w, cursor);
    // The GdkWindow holds its own reference to the cursor, so this one is released.
    if (cursor != nullptr) g_object_unref(cursor);
}

// Only queues the close, so the caller can finish its work with the window still there. Several
// calls may queue several items; DispatchClose acts on the first.
void ScreenWindow::CloseWindow(int result) {
    if (state_.closed) return;
    state_.closeRequested = true;
    system_.Post(toolkit::PostedQueue::Item{id_, true, 0, result});
}

void ScreenWindow::StartTimer(int id, int ms) { StartTargetTimer(nullptr, id, ms); }
void ScreenWindow::StopTimer(int id) { StopTargetTimer(nullptr, id); }
// A null target marks a timer of the window itself, as StartTimer and StopTimer use it. A closed
// window starts no timers.
void ScreenWindow::StartTargetTimer(toolkit::TimerTarget* target, int id, int ms) {
    if (!state_.closed) system_.StartTimer(id_, target, id, ms);
}
void ScreenWindow::StopTargetTimer(toolkit::TimerTarget* target, int id) { system_.Timers().Stop(id_, target, id); }
void ScreenWindow::StopTargetTimers(toolkit::TimerTarget* target) { system_.Timers().StopTarget(id_, target); }

void ScreenWindow::PostMessage(int message, int64_t wparam) {
    system_.Post(toolkit::PostedQueue::Item{id_, false, message, wparam});
}

void ScreenWindow::Invalidate() {
    if (area_ != nullptr) gtk_widget_queue_draw(area_);
    access_.Changed();
}

void ScreenWindow::InvalidateLayout() {
    WindowBase::InvalidateLayout();
    access_.Invalidate();
}

void ScreenWindow::ForgetControl(const toolkit::Control* control) {
    WindowBase::ForgetControl(control);
    access_.Forget(control);
}

void ScreenWindow::SetProgressValue(const std::string& name, int value) {
    int before = GetProgressValue(name);
    WindowBase::SetProgressValue(name, value);
    // Compares the values read back from the base class, not the argument, so a call that leaves
    // the stored value as it was is not announced.
    if (GetProgressValue(name) != before) access_.ValueChanged(Find(name));
}

void ScreenWindow::DispatchClose(int result) {
    // A false answer means that the close was not the first, and the rest is skipped. The window
    // is only hidden here; its widget lives until the destructor.
    if (!DispatchFirstClose(state_, result)) return;
    system_.Timers().StopAll(id_);
    gtk_widget_hide(window_);
}

void ScreenWindow::OnDropDown(toolkit::Combo& combo) { ComboPopup::Open(*this, combo); }

// Lays the one shared entry over the edit that got the focus. The entry is made once, then moved
// and refilled for each edit; read-only edits get none.
void ScreenWindow::OnEditFocus(toolkit::Edit& edit) {
    if (edit.IsReadOnly()) return;
    if (entry_ == nullptr) {
        // Made when first needed, and only where a keyboard exists: GTK's
        // entry asks for the seat's keymap, which a display without input
        // devices (a headless compositor) does not have.
        if (gdk_display_get_default_seat(gtk_widget_get_display(window_)) == nullptr) return;
        entry_ = gtk_entry_new();
        gtk_entry_set_has_frame(GTK_ENTRY(entry_), FALSE);
        g_signal_connect(entry_, "changed", G_CALLBACK(ScreenEvents::EntryChanged), this);
        g_signal_connect(entry_, "focus-out-event", G_CALLBACK(ScreenEvents::EntryFocusOut), this);
        g_signal_connect(entry_, "focus-in-event", G_CALLBACK(ScreenEvents::EntryFocusIn), this);
        g_signal_connect(entry_, "key-press-event", G_CALLBACK(ScreenEvents::EntryKey), this);
        gtk_widget_set_no_show_all(entry_, TRUE);
        gtk_fixed_put(GTK_FIXED(fixed_), entry_, 0, 0);
    }
    // A real entry over the drawn frame: input methods, selection and the
    // clipboard come with it.
    toolkit::Rect box = edit.Rectangle().Deflated(edit.Style().textPadding);
    box.top = edit.Rectangle().top + 2;
    box.bottom = edit.Rectangle().bottom - 2;
    // Must be set before the text: EntryChanged compares the entry with this edit and finds them
    // equal. With the previous edit still in place, the new text would be typed into that one.
    editing_ = &edit;
    gtk_fixed_move(GTK_FIXED(fixed_), entry_, box.left, box.top);
    gtk_widget_set_size_request(entry_, box.Width(), box.Height());
    gtk_entry_set_text(GTK_ENTRY(entry_), edit.Text().c_str());
    access_.DescribeEntry(entry_, edit);
    gtk_widget_show(entry_);
    gtk_widget_grab_focus(entry_);
    // EntryFocusIn selects the text as well, but it does not run when the entry already had the
    // focus and merely moved to another edit.
    gtk_editable_select_region(GTK_EDITABLE(entry_), 0, -1);
}

}  // namespace gtkui
