#pragma once
#include <functional>
#include <memory>

namespace gtkui {

// Whether the desktop asks for high contrast: GNOME's
// org.gnome.desktop.a11y.interface "high-contrast", or a GTK theme whose
// name says HighContrast (the settings' theme, or GTK_THEME). Read when
// the window system starts; GTK must be initialised.
bool DesktopAsksHighContrast();

// Tells changed(now) when the desktop's answer changes while the program
// runs (the theme or GNOME's setting); the watch ends with the object.
class HighContrastWatch {
public:
    explicit HighContrastWatch(std::function<void(bool)> changed);
    ~HighContrastWatch();
    HighContrastWatch(const HighContrastWatch&) = delete;
    HighContrastWatch& operator=(const HighContrastWatch&) = delete;

private:
    static void Check(void* self);
    std::function<void(bool)> changed_;
    bool last_;
    void* settings_ = nullptr;  // GSettings of the GNOME key, when it exists
    unsigned long themeHandler_ = 0, settingHandler_ = 0;
};

}  // namespace gtkui
