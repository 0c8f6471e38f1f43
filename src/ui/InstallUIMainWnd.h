#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/CConfigure.h"
#include "config/WorkFiles.h"
#include "download/IDownloadProgress.h"
#include "install/InstallHost.h"
#include "report/ReportHost.h"
#include "toolkit/WindowHandler.h"
#include "ui/CAnimaEx.h"
#include "ui/UiContext.h"

namespace toolkit {
class Window;
}

namespace ui {

// The installer's main window and its controller. Everything runs on the
// window thread except the InstallHost/QueryHost members, which the worker
// threads call: they post messages or hand their work to the window thread.
class InstallUIMainWnd final : public install::InstallHost,
                               public IDownloadProgress,
                               public report::ReportHost,
                               public CarouselHost,
                               public toolkit::WindowHandler {
public:
    // Timers of the main window.
    static constexpr int kCarouselTimer = 2000;
    static constexpr int kQueryTimer = 2001;
    static constexpr int kVerifyTimer = 1920;
    static constexpr int kInstallerTimer = 1921;
    static constexpr int kAutoInstallTimer = 666;
    static constexpr int kAutoRetryTimer = 888;
    // Private messages (the worker threads' requests to the window thread).
    static constexpr int kMsgInvoke = 3001;
    static constexpr int kMsgQueryTimer = 3002;
    // Another start of the same product asks this window to show itself.
    static constexpr int kMsgPresent = 3004;

    // Process-wide: 571 until an installation starts, 560 from then on.
    static int BaseHeight();
    static void SetBaseHeight(int height);

    explicit InstallUIMainWnd(UiContext& ui);
    // Joins the worker threads this window started.
    ~InstallUIMainWnd() override;

    // Builds the window from "InstallMainWnd.xml" and runs InitWindow. False
    // when the layout cannot be loaded.
    bool Create();
    toolkit::Window* GetWindow() const { return window_.get(); }
    // True when InitWindow found the region blocked.
    bool RegionBlocked() const { return regionBlocked_; }
    // What the app wires in: releasing the instance lock (any thread).
    void SetReleaseInstanceMutex(std::function<void()> release) { releaseMutex_ = std::move(release); }

    // Window thread.
    int ShowMessageBox(int kind, bool owned) override;
    void SetProgress(int value);
    void ApplyLanguage(int language);
    int Language() const { return language_.load(); }
    int CloseState() const { return closeState_; }
    const std::string& ProgressTemplate() const { return progressTemplate_; }
    CAnimaEx* Carousel() const { return carousel_.get(); }
    const std::string& DefaultInstallRoot() const { return defaultInstallRoot_; }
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

    // QueryHost / InstallHost (any thread).
    void PostWindowMessage(int message, int64_t wParam) override;
    CConfigure& Config() override { return config_; }
    std::string WorkFolder() const override { return workFolder_; }
    int CurrentLanguage() const override { return language_.load(); }
    WorkFiles& Files() override { return *files_; }
    std::optional<std::string> LayoutText(const std::string& name) override;
    std::optional<std::string> PathEditText() override;
    void SetPathEditText(const std::string& text) override;
    void SelectRunningPage() override;
    void LoadFallbackConfig() override;
    void SetQueryTimer(bool running) override;
    IDownloadProgress* DownloadProgress() override { return this; }
    void ShowReplacePackageBox(const std::string& packagePath) override;
    void OpenUrl(const std::string& url) override;
    void ReleaseInstanceMutex() override;
    void HideMainWindow() override;
    void CloseMainWindow(int result) override;
    void RunWaitingWindow(const install::WaitingWindowRequest& request) override;
    void OnDownloadProgress(int64_t downloaded, int64_t total) override;

    // ReportHost / CarouselHost.
    std::string ProductVersion() const override { return config_.GetSoftwareVersion(); }
    int UiLanguage() const override { return language_.load(); }
    int SlideCount() const override { return bannerCount_; }
    std::string CaptionFont() const override;
    BannerRecord GetBanner(int key) const override { return config_.GetBanner(key); }

    // The face of the carousel captions for a language.
    static std::string LanguageFontName(int language);
    // Close code and stage of the view the user leaves ("close01", ...).
    std::pair<std::string, std::string> CloseCode() const;
    // The address the failure view's link opens (with rnclid when tracked).
    std::string AdviceUrl() const;

private:
    // Start-up (Part of window creation).
    void InitWindow();
    void BindControls();
    int CountBannerImages() const;
    void SendStartupEvents(int width, int height);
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
    // Progress and results.
    void ShowFailureView();
    void EnterResult(const std::string& view);
    void StartInstallerTimer();
    void StartWorker(std::function<void()> body);
    void TellView(const std::string& view);
    // Runs fn on the window thread; waits for it when asked. Work handed over
    // after the window closed is dropped.
    void Invoke(std::function<void()> fn, bool wait);
    void RunInvoked();

    UiContext& ui_;
    std::unique_ptr<toolkit::Window> window_;
    std::thread::id windowThread_;
    CConfigure config_;
    std::unique_ptr<WorkFiles> files_;
    std::string workFolder_;
    std::string defaultInstallRoot_;
    std::string runTimestamp_;
    std::atomic<int> language_{0};
    std::string progressTemplate_, spaceNeedTemplate_, spaceFreeTemplate_;
    int closeState_ = 2;
    float freeSpaceGb_ = 0;
    bool settingsOpen_ = false, settingsTouched_ = false;
    int bannerCount_ = 0;
    std::unique_ptr<CAnimaEx> carousel_;
    bool regionBlocked_ = false;
    std::function<void()> releaseMutex_;

    std::mutex threadsMutex_;
    std::vector<std::thread> workers_;

    std::mutex invokeMutex_;
    std::condition_variable invokeCv_;
    std::deque<std::function<void()>> invoked_;
    bool closed_ = false;
};

// The package link of the failure view with the keys that name this program
// file: "?rnclid=<text between the last _ and the last .>&package=<file>";
// unchanged when the file name has no "_".
std::string WithTrackingQuery(const std::string& address, const std::string& programFile);

}  // namespace ui
