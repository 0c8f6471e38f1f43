#include "app/BackendLoader.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "gtk/BackendEntry.h"
#include "log/Log.h"
#include "toolkit/ControlFactory.h"
#include "toolkit/WindowSystem.h"

#ifdef OI_GTK_MODULE
// The stripped back-end module, linked in as read-only data (GtkModule.S).
extern "C" const unsigned char oi_gtk_module_start[];
extern "C" const unsigned char oi_gtk_module_end[];
#endif

namespace app {

void* LoadModuleFromMemory(std::string_view bytes, const std::string& name, std::string& why) {
    const int fd = ::memfd_create(name.c_str(), MFD_CLOEXEC);
    if (fd < 0) {
        why = std::string("memfd_create: ") + std::strerror(errno);
        return nullptr;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            why = std::string("writing the module: ") + std::strerror(errno);
            ::close(fd);
            return nullptr;
        }
        done += static_cast<size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    // Every symbol now, so a missing library or symbol shows here and not
    // half-way through drawing a window.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = ::dlerror();
        why = error != nullptr ? error : "dlopen failed";
        ::close(fd);
    }
    // A loaded module keeps its descriptor (close-on-exec, so no child gets
    // it): dlopen knows objects by path, and a later load through a reused
    // descriptor number would be answered with this module.
    return handle;
}

namespace {

#ifdef OI_GTK_MODULE
struct ModuleEntries {
    gtkui::BackendEntry create = nullptr;
    gtkui::FolderEntry chooseFolder = nullptr;
};

// Loads the embedded module once; null entries with why when it cannot be.
const ModuleEntries& LoadedModule(std::string& why) {
    static ModuleEntries entries;
    static std::string failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        const std::string_view bytes(reinterpret_cast<const char*>(oi_gtk_module_start),
                                     static_cast<size_t>(oi_gtk_module_end - oi_gtk_module_start));
        if (void* module = LoadModuleFromMemory(bytes, "online-installer-gtk", failure)) {
            entries.create = reinterpret_cast<gtkui::BackendEntry>(::dlsym(module, gtkui::kGtkBackendEntry));
            entries.chooseFolder = reinterpret_cast<gtkui::FolderEntry>(::dlsym(module, gtkui::kGtkFolderEntry));
            if (!entries.create || !entries.chooseFolder) {
                entries = {};
                failure = "the window module lacks its entry points";
            }
        }
        if (!failure.empty()) LOG(INFO) << " Window back end not loaded: " << failure;
    }
    why = failure;
    return entries;
}
#endif

}  // namespace

std::unique_ptr<toolkit::WindowSystem> OpenWindowBackend(const toolkit::SkinPackage& package, platform::Clock& clock,
                                                         std::string& why) {
    why.clear();
#ifdef OI_GTK_MODULE
    const gtkui::BackendEntry entry = LoadedModule(why).create;
    if (entry == nullptr) return nullptr;
#else
    const gtkui::BackendEntry entry = &oi_gtk_backend_create;
#endif
    return std::unique_ptr<toolkit::WindowSystem>(entry(&package, &clock, &toolkit::ControlFactory::Global()));
}

std::optional<std::string> ChooseFolderOnScreen(toolkit::Window* owner, const std::string& title,
                                                const std::string& start) {
#ifdef OI_GTK_MODULE
    std::string why;
    const gtkui::FolderEntry entry = LoadedModule(why).chooseFolder;
    if (entry == nullptr) return std::nullopt;
#else
    const gtkui::FolderEntry entry = &oi_gtk_choose_folder;
#endif
    std::optional<std::string> folder;
    if (!start.empty()) folder = start;
    entry(owner, &title, &folder);
    return folder;
}

}  // namespace app
