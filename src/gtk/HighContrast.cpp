#include "gtk/HighContrast.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <string>

namespace gtkui {
namespace {

bool HighContrastTheme(const char* name) {
    return name != nullptr && std::string(name).find("HighContrast") != std::string::npos;
}

bool GnomeSetting() {
    // Looked up first: GSettings aborts on a schema it does not know.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) return false;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.a11y.interface", TRUE);
    if (schema == nullptr) return false;
    bool on = false;
    if (g_settings_schema_has_key(schema, "high-contrast")) {
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        on = g_settings_get_boolean(settings, "high-contrast") != FALSE;
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
    return on;
}

}  // namespace

bool DesktopAsksHighContrast() {
    if (HighContrastTheme(g_getenv("GTK_THEME"))) return true;
    if (GtkSettings* settings = gtk_settings_get_default()) {
        gchar* theme = nullptr;
        g_object_get(settings, "gtk-theme-name", &theme, nullptr);
        const bool named = HighContrastTheme(theme);
        g_free(theme);
        if (named) return true;
    }
    return GnomeSetting();
}

}  // namespace gtkui
