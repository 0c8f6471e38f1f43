#include "gtk/ComboPopup.h"

#include <algorithm>
#include <cstdio>
#include <gtk/gtk.h>

#include "gtk/ScreenWindow.h"
#include "render/FontFaces.h"
#include "text/Text.h"
#include "toolkit/Combo.h"

namespace gtkui {
namespace {

// Alpha sits in the top byte, then red, green and blue: 0xFF336699 gives 51, 102, 153 and an alpha
// of 255/255.
std::string Css(toolkit::Color c) {
    char text[40];
    std::snprintf(text, sizeof text, "rgba(%u,%u,%u,%.3f)", (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF,
                  ((c >> 24) & 0xFF) / 255.0);
    return text;
}

// Belongs to the popup widget, whose destroy handler deletes it. The combo is kept by name so that
// it can be looked up afresh when a row is chosen. grabbed stays null unless the seat grab
// succeeded, so Close releases just what was taken.
struct PopupState {
    ScreenWindow* window;
    std::string comboName;
    GtkWidget* popup;
    GdkSeat* grabbed;
};

// At most one list is open at a time: opening one closes the other.
PopupState* openPopup = nullptr;

void Close(PopupState* state) {
    GtkWidget* popup = state->popup;
    if (popup == nullptr) return;
    // Cleared before the teardown, which may run handlers that come back here through Ended; the
    // nested call then finds null and returns. After the destroy call state is dangling, so
    // callers must not touch it.
    state->popup = nullptr;
    if (state->grabbed != nullptr) gdk_seat_ungrab(state->grabbed);
    gtk_grab_remove(popup);
    gtk_widget_destroy(popup);  // frees state
}

// Row numbers match the combo's child indexes because Open inserts one row per child, in order.
// What is needed from state is read before Close frees it. With item 2 selected, picking 2 just
// closes the list; picking 0 notifies with index 0 and previous 2, provided SelectItem accepts it.
void Activated(GtkListBox*, GtkListBoxRow* row, gpointer data) {
    auto* state = static_cast<PopupState*>(data);
    int index = gtk_list_box_row_get_index(row);
    ScreenWindow* window = state->window;
    // The combo may have gone while the list was open.
    auto* combo = dynamic_cast<toolkit::Combo*>(window->Find(state->comboName));
    int previous = combo != nullptr ? combo->SelectedIndex() : -1;
    Close(state);
    if (combo != nullptr && index != previous && combo->SelectItem(index)) {
        window->Invalidate();
        window->SendNotify("itemselect", combo, index, previous);
    }
}

gboolean Pressed(GtkWidget* popup, GdkEventButton* e, gpointer data) {
    // With the grab every press reaches the list; one outside it closes it.
    // Presses on the list's own windows are its rows (their coordinates run
    // down the whole scrolled list); the grab reports the rest against the
    // popup's window, outside its size.
    GdkWindow* own = gtk_widget_get_window(popup);
    const bool inList = e->window != nullptr && e->window != own && gdk_window_get_toplevel(e->window) == own;
    const bool onFrame = e->window == own && e->x >= 0 && e->y >= 0 && e->x < gtk_widget_get_allocated_width(popup) &&
                         e->y < gtk_widget_get_allocated_height(popup);
    const bool inside = inList || onFrame;
    if (inside) return FALSE;
    Close(static_cast<PopupState*>(data));
    return TRUE;
}

gboolean Ended(GtkWidget*, GdkEvent*, gpointer data) {
    // The compositor dismissed the popup, or another program took the grab.
    Close(static_cast<PopupState*>(data));
    return FALSE;
}

gboolean Key(GtkWidget*, GdkEventKey* e, gpointer data) {
    if (e->keyval != GDK_KEY_Escape) return FALSE;
    Close(static_cast<PopupState*>(data));
    return TRUE;
}

// Runs inside gdk_seat_grab: the grab needs a viewable window, and until then the popup is
// realized but still hidden.
void ShowForGrab(GdkSeat*, GdkWindow*, gpointer popup) { gtk_widget_show_all(GTK_WIDGET(popup)); }

// The rows' font as CSS: the skin's item font, as the painter maps it.
std::string FontCss(const ScreenWindow& window, const toolkit::Combo& combo) {
    int id = combo.Items().font >= 0 ? combo.Items().font : combo.Style().font;
    const toolkit::FontSpec* font = window.Document().FindFont(id);
    if (font == nullptr) return {};
    std::string families;
    std::string list = render::FamilyList(font->face);
    for (size_t start = 0; start <= list.size();) {
        size_t comma = std::min(list.find(',', start), list.size());
        if (!families.empty()) families += ", ";
        families += "\"" + list.substr(start, comma - start) + "\"";
        start = comma + 1;
    }
    return " row label { font-family: " + families + "; font-size: " + std::to_string(std::max(1, font->size)) +
           "px; font-weight: " + (font->bold ? "bold" : "normal") +
           "; font-style: " + (font->italic ? "italic" : "normal") + "; }";
}

}  // namespace

void ComboPopup::CloseFor(const ScreenWindow& window) {
    if (openPopup != nullptr && openPopup->window == &window) Close(openPopup);
}

bool ComboPopup::IsOpen(const ScreenWindow& window) {
    return openPopup != nullptr && openPopup->window == &window && openPopup->popup != nullptr;
}

GtkWidget* ComboPopup::Widget() { return openPopup != nullptr ? openPopup->popup : nullptr; }

void ComboPopup::Open(ScreenWindow& window, toolkit::Combo& combo) {
    if (openPopup != nullptr) Close(openPopup);
    const toolkit::Rect r = combo.Rectangle();
    toolkit::Size size = combo.DropBoxSize();
    int itemsHeight = 0;
    for (int i = 0; i < combo.ChildCount(); ++i) itemsHeight += std::max(combo.ChildAt(i)->Style().height, 20);
    int width = size.cx > 0 ? size.cx : r.Width();
    int height = std::min(size.cy > 0 ? size.cy : itemsHeight, itemsHeight);

    // A popup placed by GTK relative to its parent: under Wayland only the
    // compositor knows where windows are.
    GtkWidget* popup = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_set_type_hint(GTK_WINDOW(popup), GDK_WINDOW_TYPE_HINT_COMBO);
    gtk_window_set_transient_for(GTK_WINDOW(popup), GTK_WINDOW(window.Widget()));
    gtk_window_set_attached_to(GTK_WINDOW(popup), window.Surface());
    gtk_widget_set_size_request(popup, width, height);

    const toolkit::Combo::ItemStyle& items = combo.Items();
    // A border of the combo's own colour sets the list off from what it
    // opens over.
    const toolkit::Color border = combo.Style().borderColor != 0 ? combo.Style().borderColor : 0xFF8C8C8C;
    std::string css =
        "scrolledwindow, scrolledwindow.frame { border: 1px solid " + Css(border) +
        "; border-radius: 0; background: #ffffff; } list { background: #ffffff; } row { padding: 4px 6px; }";
    if (items.textColor != 0) css += " row label { color: " + Css(items.textColor) + "; }";
    if (items.hotBkColor != 0) css += " row:hover { background: " + Css(items.hotBkColor) + "; }";
    if (items.selectedBkColor != 0) css += " row:selected { background: " + Css(items.selectedBkColor) + "; }";
    css += FontCss(window, combo);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);

    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    // Shown while the items overflow, not only while scrolling.
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scroller), FALSE);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
    gtk_style_context_add_provider(gtk_widget_get_style_context(scroller), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    GtkWidget* list = gtk_list_box_new();
    gtk_style_context_add_provider(gtk_widget_get_style_context(list), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    GtkListBoxRow* selected = nullptr;
    for (int i = 0; i < combo.ChildCount(); ++i) {
        // The skin's items begin with a space, which a right-to-left name
        // puts on its other side: trimmed, every item starts at one edge.
        GtkWidget* label = gtk_label_new(text::Trim(combo.ChildAt(i)->Text()).c_str());
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_widget_set_direction(label, GTK_TEXT_DIR_LTR);
        gtk_style_context_add_provider(gtk_widget_get_style_context(label), GTK_STYLE_PROVIDER(provider),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        gtk_list_box_insert(GTK_LIST_BOX(list), label, -1);
        GtkListBoxRow* row = gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), i);
        gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(row)), GTK_STYLE_PROVIDER(provider),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        if (i == combo.SelectedIndex()) {
            gtk_list_box_select_row(GTK_LIST_BOX(list), row);
            selected = row;
        }
    }
    g_object_unref(provider);
    gtk_container_add(GTK_CONTAINER(scroller), list);
    gtk_container_add(GTK_CONTAINER(popup), scroller);
    if (selected != nullptr) gtk_window_set_focus(GTK_WINDOW(popup), GTK_WIDGET(selected));

    auto* state = new PopupState{&window, combo.Name(), popup, nullptr};
    openPopup = state;
    g_signal_connect(list, "row-activated", G_CALLBACK(Activated), state);
    g_signal_connect(popup, "button-press-event", G_CALLBACK(Pressed), state);
    g_signal_connect(popup, "grab-broken-event", G_CALLBACK(Ended), state);
    g_signal_connect(popup, "unmap-event", G_CALLBACK(Ended), state);
    g_signal_connect(popup, "key-press-event", G_CALLBACK(Key), state);
    g_signal_connect_swapped(popup, "destroy", G_CALLBACK(+[](gpointer p) {
                                 if (openPopup == p) openPopup = nullptr;
                                 delete static_cast<PopupState*>(p);
                             }),
                             state);

    gtk_widget_realize(popup);
    GdkWindow* gdkPopup = gtk_widget_get_window(popup);
    const GdkRectangle anchor{r.left, r.top, r.Width(), r.Height()};
    gdk_window_move_to_rect(gdkPopup, &anchor, GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_NORTH_WEST,
                            static_cast<GdkAnchorHints>(GDK_ANCHOR_FLIP_Y | GDK_ANCHOR_SLIDE), 0, 0);
    // A display without input devices has no seat: the list opens ungrabbed.
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(popup));
    if (seat != nullptr && gdk_seat_grab(seat, gdkPopup, GDK_SEAT_CAPABILITY_ALL, TRUE, nullptr, nullptr, ShowForGrab,
                                         popup) == GDK_GRAB_SUCCESS) {
        state->grabbed = seat;
    }
    if (!gtk_widget_get_visible(popup)) gtk_widget_show_all(popup);
    gtk_grab_add(popup);
}

}  // namespace gtkui
