#include "gtk/ComboPopup.h"

#include <cstdio>
#include <gtk/gtk.h>

#include "gtk/ScreenWindow.h"
#include "toolkit/Combo.h"

namespace gtkui {
namespace {

std::string Css(toolkit::Color c) {
    char text[40];
    std::snprintf(text, sizeof text, "rgba(%u,%u,%u,%.3f)", (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF,
                  ((c >> 24) & 0xFF) / 255.0);
    return text;
}

struct PopupState {
    ScreenWindow* window;
    std::string comboName;
    GtkWidget* popup;
};

void Close(PopupState* state) {
    GtkWidget* popup = state->popup;
    state->popup = nullptr;
    if (popup != nullptr) gtk_widget_destroy(popup);
}

void Activated(GtkListBox*, GtkListBoxRow* row, gpointer data) {
    auto* state = static_cast<PopupState*>(data);
    int index = gtk_list_box_row_get_index(row);
    ScreenWindow* window = state->window;
    // The combo may have gone while the list was open.
    auto* combo = dynamic_cast<toolkit::Combo*>(window->Find(state->comboName));
    int previous = combo != nullptr ? combo->SelectedIndex() : -1;
    Close(state);  // frees state
    if (combo != nullptr && index != previous && combo->SelectItem(index)) {
        window->Invalidate();
        window->SendNotify("itemselect", combo, index, previous);
    }
}

gboolean FocusOut(GtkWidget*, GdkEvent*, gpointer data) {
    Close(static_cast<PopupState*>(data));
    return FALSE;
}

gboolean Key(GtkWidget*, GdkEventKey* e, gpointer data) {
    if (e->keyval != GDK_KEY_Escape) return FALSE;
    Close(static_cast<PopupState*>(data));
    return TRUE;
}

}  // namespace

void ComboPopup::Open(ScreenWindow& window, toolkit::Combo& combo) {
    const toolkit::Rect r = combo.Rectangle();
    toolkit::Size size = combo.DropBoxSize();
    int itemsHeight = 0;
    for (int i = 0; i < combo.ChildCount(); ++i) itemsHeight += std::max(combo.ChildAt(i)->Style().height, 20);
    int width = size.cx > 0 ? size.cx : r.Width();
    int height = std::min(size.cy > 0 ? size.cy : itemsHeight, itemsHeight);

    GtkWidget* popup = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(popup), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(popup), GDK_WINDOW_TYPE_HINT_DROPDOWN_MENU);
    gtk_window_set_transient_for(GTK_WINDOW(popup), GTK_WINDOW(window.Widget()));
    gtk_window_set_default_size(GTK_WINDOW(popup), width, height);
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(window.Widget()), &x, &y);
    gtk_window_move(GTK_WINDOW(popup), x + r.left, y + r.bottom);

    const toolkit::Combo::ItemStyle& items = combo.Items();
    std::string css = "list { background: #ffffff; } row { padding: 4px 2px; }";
    if (items.textColor != 0) css += " row label { color: " + Css(items.textColor) + "; }";
    if (items.hotBkColor != 0) css += " row:hover { background: " + Css(items.hotBkColor) + "; }";
    if (items.selectedBkColor != 0) css += " row:selected { background: " + Css(items.selectedBkColor) + "; }";
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);

    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    GtkWidget* list = gtk_list_box_new();
    gtk_style_context_add_provider(gtk_widget_get_style_context(list), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    for (int i = 0; i < combo.ChildCount(); ++i) {
        GtkWidget* label = gtk_label_new(combo.ChildAt(i)->Text().c_str());
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_style_context_add_provider(gtk_widget_get_style_context(label), GTK_STYLE_PROVIDER(provider),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        gtk_list_box_insert(GTK_LIST_BOX(list), label, -1);
        GtkListBoxRow* row = gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), i);
        gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(row)), GTK_STYLE_PROVIDER(provider),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        if (i == combo.SelectedIndex()) gtk_list_box_select_row(GTK_LIST_BOX(list), row);
    }
    g_object_unref(provider);
    gtk_container_add(GTK_CONTAINER(scroller), list);
    gtk_container_add(GTK_CONTAINER(popup), scroller);

    auto* state = new PopupState{&window, combo.Name(), popup};
    g_signal_connect(list, "row-activated", G_CALLBACK(Activated), state);
    g_signal_connect(popup, "focus-out-event", G_CALLBACK(FocusOut), state);
    g_signal_connect(popup, "key-press-event", G_CALLBACK(Key), state);
    g_signal_connect_swapped(popup, "destroy", G_CALLBACK(+[](gpointer p) { delete static_cast<PopupState*>(p); }),
                             state);
    gtk_widget_show_all(popup);
    gtk_window_present(GTK_WINDOW(popup));
}

std::optional<std::string> ChooseFolder(ScreenWindow* owner, const std::string& title) {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        title.c_str(), owner != nullptr ? GTK_WINDOW(owner->Widget()) : nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
        nullptr, nullptr);
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
    std::optional<std::string> folder;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        if (char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
            folder = path;
            g_free(path);
        }
    }
    g_object_unref(chooser);
    return folder;
}

}  // namespace gtkui
