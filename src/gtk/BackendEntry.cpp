/*
 * Plain C-linkage wrappers that pass their pointer arguments on to the back end's C++ functions;
 * default visibility keeps both names exported even in a build that hides symbols.
 */
#include "gtk/BackendEntry.h"

#include "gtk/ComboPopup.h"
#include "gtk/GtkWindowSystem.h"
#include "gtk/ScreenWindow.h"

extern "C" __attribute__((visibility("default"))) toolkit::WindowSystem* oi_gtk_backend_create(
    const toolkit::SkinPackage* package, platform::Clock* clock, const toolkit::ControlFactory* factory) {
    // release() hands ownership to the caller; an empty result comes out as null.
    return gtkui::GtkWindowSystem::Create(*package, *clock, *factory).release();
}

// folder must not be null: it is read, then overwritten.
extern "C" __attribute__((visibility("default"))) void oi_gtk_choose_folder(toolkit::Window* owner,
                                                                            const std::string* title,
                                                                            std::optional<std::string>* folder) {
    // The folder the picker starts from comes in where the answer goes out.
    const std::string start = folder->value_or(std::string());
    *folder = gtkui::ChooseFolder(dynamic_cast<gtkui::ScreenWindow*>(owner), *title, start);
}
