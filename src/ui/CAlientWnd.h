#pragma once
#include <memory>
#include <thread>

#include "install/InstallHost.h"
#include "toolkit/WindowHandler.h"
#include "ui/UiContext.h"

namespace toolkit {
class Window;
}

namespace ui {

// The waiting window shown while the product starts: an animation of 21
// frames, and a thread that starts the product, then closes the window
// Gif_duration seconds later (or after telling the user it failed).
class CAlientWnd final : public toolkit::WindowHandler {
public:
    static constexpr int kFrameTimer = 1000;
    static constexpr int kFramePeriodMs = 50;
    static constexpr int kFrameCount = 21;

    // owner (may be null): the window it is kept above, the main window.
    CAlientWnd(UiContext& ui, install::WaitingWindowRequest request, toolkit::Window* owner = nullptr);
    ~CAlientWnd() override;

    // Runs the window until the launch thread closes it; the close result.
    int ShowModal();

    void OnTimer(int id) override;
    void OnMessage(int message, int64_t wparam) override;
    void OnNotify(const toolkit::Notification& notification) override;

    // "1.0.0.0" gives "1.0.0"; versions with fewer than three dots stay whole.
    static std::string VersionText(const std::string& version);
    // The frame counter of the process (it is never reset).
    static int FrameCounter();

private:
    void LaunchThread();

    UiContext& ui_;
    const install::WaitingWindowRequest request_;
    const std::string version_;
    toolkit::Window* const owner_;
    std::unique_ptr<toolkit::Window> window_;
    std::thread launcher_;
};

}  // namespace ui
