#pragma once
#include <functional>
#include <optional>
#include <string>

#include "install/InstallHost.h"

namespace install {
class InstallSession;
}
namespace toolkit {
class Window;
}

namespace ui {

struct UiContext;
class WindowThreadCalls;

// The main window as the install flow and the queries reach it: each request
// is handed to the window thread (WindowThreadCalls). Any thread.
class WindowInstallHost final : public install::InstallHost {
public:
    // queryTimerMessage: what the window starts and stops its query timer on.
    WindowInstallHost(UiContext& ui, install::InstallSession& session, WindowThreadCalls& calls, int queryTimerMessage);

    // Window thread, once the window exists and before any worker starts.
    void Attach(toolkit::Window* window, IDownloadProgress* progress);
    void SetReleaseInstanceMutex(std::function<void()> release) { releaseMutex_ = std::move(release); }

    void PostWindowMessage(int message, int64_t wParam) override;
    CConfigure& Config() override;
    std::string WorkFolder() const override;
    int CurrentLanguage() const override;
    report::UsageSink& UsageEvents() override;
    queries::SubProgramLists& SubPrograms() override;
    std::optional<std::string> LayoutText(const std::string& name) override;
    void SelectRunningPage() override;
    void LoadFallbackConfig() override;
    void SetQueryTimer(bool running) override;
    IDownloadProgress* DownloadProgress() override { return progress_; }
    int ShowMessageBox(int kind, bool owned) override;
    void ShowReplacePackageBox(const std::string& packagePath) override;
    void OpenUrl(const std::string& url) override;
    void ReleaseInstanceMutex() override;
    void HideMainWindow() override;
    void CloseMainWindow(int result) override;
    void RunWaitingWindow(const install::WaitingWindowRequest& request) override;

private:
    UiContext& ui_;
    install::InstallSession& session_;
    WindowThreadCalls& calls_;
    const int queryTimerMessage_;
    toolkit::Window* window_ = nullptr;
    IDownloadProgress* progress_ = nullptr;
    std::function<void()> releaseMutex_;
};

}  // namespace ui
