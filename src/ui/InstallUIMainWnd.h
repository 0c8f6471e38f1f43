#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "install/InstallSession.h"
#include "toolkit/WindowHandler.h"
#include "ui/AdviceLink.h"
#include "ui/CAnimaEx.h"
#include "ui/CloseCode.h"
#include "ui/ProgressMeter.h"
#include "ui/SessionBanners.h"
#include "ui/UiContext.h"
#include "ui/WindowInstallHost.h"
#include "ui/WindowThreadCalls.h"

namespace toolkit {
class Window;
}

namespace ui {

// The installer's main window and its controller, on the window thread. What
// the installation knows is in the session; the worker threads reach the
// window through Host().
class InstallUIMainWnd final : public toolkit::WindowHandler {
public:
    // Timers of the main window.
    static constexpr int kCarouselTimer = 2000;
    static constexpr int kQueryTimer = 2001;
    static constexpr int kVerifyTimer = 1920;
    static constexpr int kInstallerTimer = 1921;
    static constexpr int kAutoInstallTimer = 666;
    static constexpr int kAutoRetryTimer = 888;
    // The welcome's texts wait this long at most for the data service's links.
    static constexpr int kWelcomeTimer = 889;
    static constexpr int kWelcomeWaitMs = 5000;
    // Private messages (the worker threads' requests to the window thread).
    static constexpr int kMsgInvoke = 3001;
    static constexpr int kMsgQueryTimer = 3002;
    // Another start of the same product asks this window to show itself.
    static constexpr int kMsgPresent = 3004;

    // Process-wide: 571 until an installation starts, 560 from then on.
    static int BaseHeight();
    static void SetBaseHeight(int height);

    InstallUIMainWnd(UiContext& ui, install::InstallSession& session);
    // Joins the worker threads this window started.
    ~InstallUIMainWnd() override;

    // Builds the window from "InstallMainWnd.xml" and runs InitWindow. False
    // when the layout cannot be loaded.
    bool Create();
    toolkit::Window* GetWindow() const { return window_.get(); }
    // What the app wires in: releasing the instance lock (any thread).
    void SetReleaseInstanceMutex(std::function<void()> release) { host_.SetReleaseInstanceMutex(std::move(release)); }
    install::InstallSession& Session() { return session_; }
    install::InstallHost& Host() { return host_; }
    CConfigure& Config() { return session_.Config(); }
    WorkFiles& Files() { return session_.Files(); }
    // Any thread.
    void PostWindowMessage(int message, int64_t wParam) { host_.PostWindowMessage(message, wParam); }

    // Window thread.
    void SetProgress(int value);
    void ApplyLanguage(int language);
    int Language() const { return session_.Language(); }
    int CloseState() const { return closeState_; }
    SessionBanners& Banners() { return banners_; }
    // Presses a control as a click would (the console and the automatic run).
    void Press(const std::string& name);
    // What starting an installation does to the window (size, progress text,
    // carousel), without starting one: the screenshots draw the running view.
    void ShowRunningView();

    // WindowHandler.
    void OnNotify(const toolkit::Notification& notification) override;
    void OnTimer(int id) override;
    void OnMessage(int message, int64_t wparam) override;
    void OnClose(int result) override;

    // The face of the carousel captions for the current language.
    std::string CaptionFont() const { return banners_.CaptionFont(); }
    // Close code and stage of the view the user leaves ("close01", ...).
    std::pair<std::string, std::string> CloseCode() const {
        return CloseCodeOf(*window_, session_.productStartAttempted.load());
    }
    // The address the failure view's link opens (with rnclid when tracked).
    std::string AdviceUrl() const { return ui::AdviceUrl(session_, host_.ModulePath()); }

private:
    // Start-up (Part of window creation).
    void InitWindow();
    void BindControls();
    // Languages.
    void SelectInitialLanguage();
    // Actions.
    void OnClick(const std::string& name, toolkit::Control* sender);
    void CloseButtonRule();
    void InstallStart();
    int StartInstall();
    void ChooseFolder();
    void Retry();
    void StartApp();
    void ToggleSettings();
    void OnLink(const std::string& sender, int index);
    void OnItemSelect(const std::string& sender);
    void OnSelectChanged(const std::string& sender, toolkit::Control* control);
    // The user typed in the path box: the session follows.
    void OnTextChanged(const std::string& sender);
    // Progress and results.
    void ShowFailureView();
    void EnterResult(const std::string& view);
    void StartInstallerTimer();
    void StartWorker(std::function<void()> body);
    void TellView(const std::string& view);
    // The welcome view's texts and links, told once: when the privacy query
    // ended, or kWelcomeWaitMs after the start with the links it has (never
    // for a blocked region, which sees no page).
    void TellWelcome();

    UiContext& ui_;
    install::InstallSession& session_;
    WindowThreadCalls calls_{kMsgInvoke};
    WindowInstallHost host_;
    ProgressMeter progress_;
    SessionBanners banners_;
    std::unique_ptr<toolkit::Window> window_;
    std::string defaultInstallRoot_;
    std::string runTimestamp_;
    std::string progressTemplate_, spaceNeedTemplate_, spaceFreeTemplate_;
    int closeState_ = 2;
    float freeSpaceGb_ = 0;
    bool settingsOpen_ = false, settingsTouched_ = false;
    std::unique_ptr<CAnimaEx> carousel_;
    bool regionBlocked_ = false;
    bool welcomeTold_ = false;  // window thread

    std::mutex threadsMutex_;
    std::vector<std::thread> workers_;
};

}  // namespace ui
