#include "ui/WindowInstallHost.h"

#include "config/ConfigureLabels.h"
#include "install/FailureCauses.h"
#include "install/InstallHost.h"
#include "install/InstallSession.h"
#include "log/Log.h"
#include "toolkit/Window.h"
#include "toolkit/WindowSystem.h"
#include "ui/CAlientWnd.h"
#include "ui/LanguageFile.h"
#include "ui/MessageBoxWnd.h"
#include "ui/UiContext.h"
#include "ui/WindowLabels.h"
#include "ui/WindowThreadCalls.h"

namespace ui {

WindowInstallHost::WindowInstallHost(UiContext& ui, install::InstallSession& session, WindowThreadCalls& calls,
                                     int queryTimerMessage)
    : ui_(ui), session_(session), calls_(calls), queryTimerMessage_(queryTimerMessage) {}

void WindowInstallHost::Attach(toolkit::Window* window, IDownloadProgress* progress) {
    window_ = window;
    progress_ = progress;
}

void WindowInstallHost::PostWindowMessage(int message, int64_t wParam) {
    // A message posted before Attach is dropped.
    if (window_) window_->PostMessage(message, wParam);
}

CConfigure& WindowInstallHost::Config() { return session_.Config(); }
std::string WindowInstallHost::WorkFolder() const { return session_.WorkFolder(); }
int WindowInstallHost::CurrentLanguage() const { return session_.Language(); }
queries::SubProgramLists& WindowInstallHost::SubPrograms() { return session_.SubPrograms(); }
report::UsageSink& WindowInstallHost::UsageEvents() { return ui_.events; }

std::optional<std::string> WindowInstallHost::LayoutText(const std::string& name) {
    std::optional<std::string> text;
    // Capturing by reference needs the wait: text lives on this stack. It stays empty when the
    // layout has no such control, or when the calls were closed before this one ran.
    calls_.Invoke([&] { text = WindowLabels(*window_).Text(name); }, true);
    return text;
}

void WindowInstallHost::SelectRunningPage() {
    calls_.Invoke(
        [this] {
            window_->SelectPage("main_tablayout", 1);
            window_->SelectPage("page_layout", 1);
        },
        false);
}

void WindowInstallHost::LoadFallbackConfig() {
    // WindowLabels is created inside the call because it may read the view on the window thread
    // only.
    calls_.Invoke([this] { config::LoadFallbackLabels(session_.Config(), WindowLabels(*window_)); }, true);
}

void WindowInstallHost::SetQueryTimer(bool running) { PostWindowMessage(queryTimerMessage_, running ? 1 : 0); }

int WindowInstallHost::ShowMessageBox(int kind, bool owned) {
    int result = 0;
    calls_.Invoke(
        [&] {
            LOG(INFO) << " ShowMsgBox: " << kind;
            MessageBoxWnd box(ui_, kind, session_.Language());
            if (kind == install::MsgNoEnoughSpace) {
                const install::InstallSession::SpaceShortage shortage = session_.LastShortage();
                box.FillMarkers(
                    {{"**1**", install::SizeText(shortage.free)}, {"**2**", install::SizeText(shortage.needed)}});
            }
            result = box.DoModal(owned ? window_ : nullptr);
        },
        true);
    return result;
}

void WindowInstallHost::ShowReplacePackageBox(const std::string& packagePath) {
    LOG(INFO) << " Replace package box: " << packagePath;
    calls_.Invoke(
        [this, packagePath] {
            const auto entries = ReadLanguageGroup(ui_.system.Package(), session_.Language(), "message_page");
            const std::string prompt = entries ? FindEntry(*entries, "ReplacePackageDesText") : std::string();
            ui_.presenter.OnNotice(prompt + "\r\n" + packagePath);
        },
        true);
}

void WindowInstallHost::OpenUrl(const std::string& url) { ui_.shell.OpenInBrowser(url); }

void WindowInstallHost::ReleaseInstanceMutex() {
    if (releaseMutex_) releaseMutex_();
}

void WindowInstallHost::HideMainWindow() {
    calls_.Invoke([this] { window_->ShowWindow(false); }, false);
}

void WindowInstallHost::CloseMainWindow(int result) {
    // The result is captured by value, since the call may run after this function has returned.
    calls_.Invoke([this, result] { window_->CloseWindow(result); }, false);
}

void WindowInstallHost::RunWaitingWindow(const install::WaitingWindowRequest& request) {
    calls_.Invoke(
        [&] {
            CAlientWnd waiting(ui_, request, window_);
            waiting.ShowModal();
        },
        true);
}

}  // namespace ui
