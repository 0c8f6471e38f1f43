// The folder picker: GTK's chooser dialog, or the desktop portal's where
// the program runs sandboxed.
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "gtk/ComboPopup.h"
#include "gtk/ScreenWindow.h"

namespace gtkui {
namespace {

bool Sandboxed() {
    struct stat s;
    return g_getenv("GTK_USE_PORTAL") != nullptr || stat("/.flatpak-info", &s) == 0;
}

// The folder typed into the location, or what is selected.
std::optional<std::string> Chosen(GtkFileChooser* chooser) {
    std::optional<std::string> out;
    if (char* path = gtk_file_chooser_get_filename(chooser)) {
        out = path;
        g_free(path);
    }
    return out;
}

// Open stays available whatever the location holds: a typed path is
// checked by the window as any path is.
void KeepOpenSensitive(GtkWidget* dialog) {
    gtk_dialog_set_response_sensitive(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT, TRUE);
}

// No larger than the monitor's work area the owner is on, less a margin.
void FitOnMonitor(GtkWidget* dialog, ScreenWindow* owner) {
    GdkDisplay* display = gtk_widget_get_display(dialog);
    GdkMonitor* monitor = nullptr;
    if (owner != nullptr && gtk_widget_get_window(owner->Widget()) != nullptr)
        monitor = gdk_display_get_monitor_at_window(display, gtk_widget_get_window(owner->Widget()));
    if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    // Room for the window manager's frame above and below.
    constexpr int kMargin = 64;
    const int width = std::min(800, area.width - kMargin), height = std::min(560, area.height - kMargin);
    gtk_window_set_default_size(GTK_WINDOW(dialog), std::max(320, width), std::max(240, height));
    gtk_window_set_position(GTK_WINDOW(dialog), owner != nullptr ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
}

std::optional<std::string> RunPortal(ScreenWindow* owner, const std::string& title, const std::string& folder) {
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(title.c_str(), owner != nullptr ? GTK_WINDOW(owner->Widget()) : nullptr,
                                    GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
    if (!folder.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.c_str());
    std::optional<std::string> out;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT)
        out = Chosen(GTK_FILE_CHOOSER(chooser));
    g_object_unref(chooser);
    return out;
}

}  // namespace

std::string NearestFolder(const std::string& path) {
    std::error_code ec;
    for (std::filesystem::path p = path; !p.empty(); p = p.parent_path()) {
        if (p.is_absolute() && std::filesystem::is_directory(p, ec)) return p.string();
        if (p == p.parent_path()) break;
    }
    return {};
}

std::optional<std::string> ChooseFolder(ScreenWindow* owner, const std::string& title, const std::string& start) {
    const std::string folder = NearestFolder(start);
    if (Sandboxed()) return RunPortal(owner, title, folder);
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        title.c_str(), owner != nullptr ? GTK_WINDOW(owner->Widget()) : nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
        "_Cancel", GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    // The folder itself, not the "Recent" list.
    if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    FitOnMonitor(dialog, owner);
    g_signal_connect(dialog, "selection-changed", G_CALLBACK(KeepOpenSensitive), nullptr);
    g_signal_connect(dialog, "current-folder-changed", G_CALLBACK(KeepOpenSensitive), nullptr);
    g_signal_connect(dialog, "map", G_CALLBACK(KeepOpenSensitive), nullptr);
    std::optional<std::string> out;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        out = Chosen(chooser);
        if (!out) {
            // Nothing selected: the folder being shown is the answer.
            if (char* shown = gtk_file_chooser_get_current_folder(chooser)) {
                out = shown;
                g_free(shown);
            }
        }
    }
    gtk_widget_destroy(dialog);
    return out;
}

}  // namespace gtkui
