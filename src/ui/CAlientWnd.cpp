#include "ui/CAlientWnd.h"

#include <atomic>
#include <cstdio>

#include "install/InstallerRun.h"
#include "install/Outcome.h"
#include "platform/Clock.h"
#include "platform/Os.h"
#include "report/Events.h"
#include "toolkit/ImageCache.h"
#include "toolkit/Notification.h"
#include "toolkit/Window.h"
#include "toolkit/WindowSystem.h"
#include "ui/MessageBoxWnd.h"

namespace ui {

namespace {

std::atomic<int> frameCounter{0};

// Private messages of the waiting window, posted by its launch thread.
constexpr int kMsgLaunchFailed = 3101;
constexpr int kMsgClose = 3102;

}  // namespace

// version_ is built from request_, not from the moved parameter, so request_ must stay declared
// before version_.
CAlientWnd::CAlientWnd(UiContext& ui, install::WaitingWindowRequest request, toolkit::Window* owner)
    : ui_(ui), request_(std::move(request)), version_(VersionText(request_.softwareVersion)), owner_(owner) {}

CAlientWnd::~CAlientWnd() {
    // Destroying a joinable std::thread ends the process, and the thread still uses window_.
    if (launcher_.joinable()) launcher_.join();
}

std::string CAlientWnd::VersionText(const std::string& version) {
    size_t pos = std::string::npos;
    int dots = 0;
    for (size_t i = 0; i < version.size(); ++i) {
        if (version[i] != '.') continue;
        // Only the third dot sets the cut: 1.2.3.4.5 gives 1.2.3.
        if (++dots == 3) pos = i;
    }
    return dots >= 3 ? version.substr(0, pos) : version;
}

int CAlientWnd::FrameCounter() { return frameCounter.load(); }

int CAlientWnd::ShowModal() {
    window_ = ui_.system.CreateWindow("transWnd.xml", this);
    if (!window_) return 0;
    if (owner_ != nullptr) window_->SetOwner(owner_);
    window_->CenterWindow();
    window_->ShowWindow(true);
    window_->StartTimer(kFrameTimer, kFramePeriodMs);
    launcher_ = std::thread([this] { LaunchThread(); });
    ui_.system.RunModal([this] { return window_->IsClosed(); });
    if (launcher_.joinable()) launcher_.join();
    // 0 after the launch thread's close, 2 after the close button.
    const int result = window_->IsClosed() ? window_->State().result : 0;
    window_.reset();
    return result;
}

void CAlientWnd::LaunchThread() {
    const int r = install::StartTargetMainExe(ui_.events, request_.installFolder, request_.mainCommand,
                                              request_.adminFlag, request_.subCommand);
    if (r == -1) {
        report::events::FlowError(ui_.events, install::RowOf(install::Outcome::ProductStartFailed).flowError);
        window_->PostMessage(kMsgLaunchFailed, 0);
        return;
    }
    platform::Os().clock->SleepMs(static_cast<int64_t>(request_.gifDuration) * 1000);
    window_->PostMessage(kMsgClose, 0);
}

void CAlientWnd::OnTimer(int id) {
    if (id != kFrameTimer) return;
    char frame[64];
    // fetch_add gives the count before the step, so the names run from bg00 to bg20 and begin
    // again; a later window goes on where the last one stopped.
    std::snprintf(frame, sizeof frame, "skin/gif/bg%.2d.png", frameCounter.fetch_add(1) % kFrameCount);
    toolkit::Control* fore = window_->Find("foreImage");
    if (fore == nullptr) return;
    // Each frame is decoded as it is shown: all of them kept would hold
    // 8 MB for a window that shows one at a time.
    const std::string shown = fore->GetAttribute("bkimage");
    fore->SetBkImage(frame);
    // Forgotten only after the control has its new image; the comparison spares a frame that was
    // set again.
    if (!shown.empty() && shown != frame) ui_.system.Images().Forget(shown);
    window_->Invalidate();
}

void CAlientWnd::OnMessage(int message, int64_t) {
    if (message == kMsgLaunchFailed) {
        // The box runs on the window thread here; it is owned by this window.
        MessageBoxWnd box(ui_, install::MsgClickShortcutToLaunch, request_.language);
        // The close below waits until the box has returned.
        box.DoModal(window_.get());
    }
    if (message == kMsgLaunchFailed || message == kMsgClose) window_->CloseWindow(0);
}

void CAlientWnd::OnNotify(const toolkit::Notification& notification) {
    if (notification.type != "click") return;
    if (notification.sender == "closebtn") window_->CloseWindow(2);
    else if (notification.sender == "minbtn") window_->MinimizeWindow();
}

}  // namespace ui
