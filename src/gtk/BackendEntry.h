#pragma once
#include <optional>
#include <string>

namespace platform {
class Clock;
}
namespace toolkit {
class ControlFactory;
class SkinPackage;
class Window;
class WindowSystem;
}  // namespace toolkit

// The GTK back end's one entry point with C linkage, so that a build which
// loads the back end as a module at run time finds it by name
// (kGtkBackendEntry). Same answer as gtkui::GtkWindowSystem::Create: a new
// window system owned by the caller, or null when no display can be opened.
extern "C" toolkit::WindowSystem* oi_gtk_backend_create(const toolkit::SkinPackage* package, platform::Clock* clock,
                                                        const toolkit::ControlFactory* factory);

// The desktop's folder picker over owner (a window of this back end, or
// null): gtkui::ChooseFolder, reached by name like the entry above. folder
// holds the path to start from on the way in (nothing: none) and the
// chosen folder on the way out.
extern "C" void oi_gtk_choose_folder(toolkit::Window* owner, const std::string* title,
                                     std::optional<std::string>* folder);

namespace gtkui {
using BackendEntry = decltype(&oi_gtk_backend_create);
using FolderEntry = decltype(&oi_gtk_choose_folder);
inline constexpr const char* kGtkBackendEntry = "oi_gtk_backend_create";
inline constexpr const char* kGtkFolderEntry = "oi_gtk_choose_folder";
}  // namespace gtkui
