#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class Clock;
}
namespace toolkit {
class SkinPackage;
class Window;
class WindowSystem;
}  // namespace toolkit

namespace app {

// The window back end on the display, or null for the console. Where the
// GTK back end is a module embedded in the program (the release build), it
// is loaded here first, so GTK and its stack are needed only now; why then
// says in one line what stopped it (a library missing). why stays empty
// when the back end is there but no display opens. Window thread.
std::unique_ptr<toolkit::WindowSystem> OpenWindowBackend(const toolkit::SkinPackage& package, platform::Clock& clock,
                                                         std::string& why);

// The desktop's folder picker over owner, a window of the back end
// OpenWindowBackend gave, opened where start (a path) or its nearest
// existing parent is; nothing when cancelled or when there is none.
std::optional<std::string> ChooseFolderOnScreen(toolkit::Window* owner, const std::string& title,
                                                const std::string& start = {});

// Loads a shared object held in memory: written to an anonymous memory
// file and opened through /proc/self/fd, so nothing lands on disk and its
// own libraries are looked up only now. The handle (never closed; its
// close-on-exec descriptor stays open with it), or null with why (dlerror's
// text) and no descriptor left open.
void* LoadModuleFromMemory(std::string_view bytes, const std::string& name, std::string& why);

}  // namespace app
