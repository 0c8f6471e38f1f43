#pragma once
#include "toolkit/TimerTarget.h"
#include "ui/UiContext.h"

namespace ui {
class InstallUIMainWnd;
}

namespace app {

// The desktop's folder picker for the window's folder button.
class WindowShell final : public ui::Shell {
public:
    void SetMainWindow(ui::InstallUIMainWnd* window) { main_ = window; }
    // The next folder choice answers this folder without asking (--dir).
    void PresetFolder(const std::string& folder) { preset_ = folder; }
    std::optional<std::string> BrowseForFolder() override;

private:
    ui::InstallUIMainWnd* main_ = nullptr;
    std::optional<std::string> preset_;
};

// Passive mode (--yes with the window): the installation starts at once, a
// failure (or a start its checks refused) closes the window after a pause,
// and a finished installation starts the product (by itself when the configuration asks for it).
// Message boxes take their first button through the window context.
class PassiveDriver final : public ui::Presenter, public toolkit::TimerTarget {
public:
    explicit PassiveDriver(int pauseMs) : pauseMs_(pauseMs) {}
    // Window thread, once the main window is shown.
    void Begin(ui::InstallUIMainWnd& window);
    void OnView(const std::string& view, const std::string& title) override;
    void OnTimer(int id) override;

private:
    void After(int id, int ms);

    const int pauseMs_;
    ui::InstallUIMainWnd* main_ = nullptr;
    std::string view_;
};

}  // namespace app
