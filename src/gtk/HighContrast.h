#pragma once

namespace gtkui {

// Whether the desktop asks for high contrast: GNOME's
// org.gnome.desktop.a11y.interface "high-contrast", or a GTK theme whose
// name says HighContrast (the settings' theme, or GTK_THEME). Read when
// the window system starts; GTK must be initialised.
bool DesktopAsksHighContrast();

}  // namespace gtkui
