/*
 * Decides whether the desktop wants high contrast from three sources in turn: the GTK_THEME
 * variable, GTK's current theme name and GNOME's accessibility key. One yes is enough. The watch
 * connects handlers for the last two, and both lead to Check, which asks the whole question again
 * and calls back only when the combined answer differs from last_.
 */
#include "gtk/HighContrast.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <string>
#include <utility>

namespace gtkui {
namespace {

// Matches a part of the name, so variants such as "HighContrastInverse" count too; a null name is
// a no.
bool HighContrastTheme(const char* name) {
    return name != nullptr && std::string(name).find("HighContrast") != std::string::npos;
}

// GNOME's settings of the key, or null where the schema or key is missing
// (GSettings aborts on a schema it does not know, so it is looked up first).
GSettings* GnomeSettings() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) return nullptr;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.a11y.interface", TRUE);
    if (schema == nullptr) return nullptr;
    // The settings object holds its own reference to the schema, so ours can be dropped below. The
    // caller owns the returned object.
    GSettings* settings =
        g_settings_schema_has_key(schema, "high-contrast") ? g_settings_new_full(schema, nullptr, nullptr) : nullptr;
    g_settings_schema_unref(schema);
    return settings;
}

bool GnomeSetting() {
    GSettings* settings = GnomeSettings();
    if (settings == nullptr) return false;
    const bool on = g_settings_get_boolean(settings, "high-contrast") != FALSE;
    g_object_unref(settings);
    return on;
}

}  // namespace

bool DesktopAsksHighContrast() {
    if (HighContrastTheme(g_getenv("GTK_THEME"))) return true;
    if (GtkSettings* settings = gtk_settings_get_default()) {
        gchar* theme = nullptr;
        // g_object_get hands out a copy of the string, which must be freed here, after it has been
        // compared.
        g_object_get(settings, "gtk-theme-name", &theme, nullptr);
        const bool named = HighContrastTheme(theme);
        g_free(theme);
        if (named) return true;
    }
    return GnomeSetting();
}

HighContrastWatch::HighContrastWatch(std::function<void(bool)> changed)
    : changed_(std::move(changed)), last_(DesktopAsksHighContrast()) {
    // The swapped connection passes this as the first argument, which is the only one Check takes.
    if (GtkSettings* gtk = gtk_settings_get_default())
        themeHandler_ = g_signal_connect_swapped(gtk, "notify::gtk-theme-name", G_CALLBACK(Check), this);
    if (GSettings* gnome = GnomeSettings()) {
        settings_ = gnome;
        settingHandler_ = g_signal_connect_swapped(gnome, "changed::high-contrast", G_CALLBACK(Check), this);
    }
}

HighContrastWatch::~HighContrastWatch() {
    // The handlers carry a bare pointer to this object, so they must be disconnected before it
    // goes. The GtkSettings object is GTK's and is not released; the GSettings object is ours and
    // is.
    if (GtkSettings* gtk = gtk_settings_get_default(); gtk != nullptr && themeHandler_ != 0)
        g_signal_handler_disconnect(gtk, themeHandler_);
    if (settings_ != nullptr) {
        g_signal_handler_disconnect(settings_, settingHandler_);
        g_object_unref(settings_);
    }
}

void HighContrastWatch::Check(void* self) {
    auto* watch = static_cast<HighContrastWatch*>(self);
    const bool now = DesktopAsksHighContrast();
    if (now == watch->last_) return;
    // Stored before the callback, so a nested Check compares with the new answer. If theme and
    // GNOME key both switch on, the second signal finds true already stored and stays silent.
    watch->last_ = now;
    watch->changed_(now);
}

}  // namespace gtkui
