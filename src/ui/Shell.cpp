/*
 * Carries out the default desktop actions through the OS layer's process and disk services. A
 * failed browser start is only logged, so the caller gets no sign of it.
 */
#include "log/Log.h"
#include "platform/Disks.h"
#include "platform/Os.h"
#include "platform/Processes.h"
#include "ui/UiContext.h"

namespace ui {

void Shell::OpenInBrowser(const std::string& address) {
    int error = 0;
    if (!platform::Os().processes->ShellOpen(address, &error)) LOG(INFO) << " Open failed: " << error;
}

void Shell::ShowInFileManager(const std::string& path) { platform::Os().processes->ShowInFileManager(path); }

void Shell::SetBlurAccent(int state) { LOG(INFO) << " Blur accent " << state << " (not on this desktop)"; }

std::optional<uint64_t> Shell::FreeDiskSpace(const std::string& folder) {
    return platform::Os().disks->FreeBytes(folder);
}

}  // namespace ui
