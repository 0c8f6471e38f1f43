#pragma once
#include <functional>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "config/CConfigure.h"
#include "config/ConfigureLabels.h"
#include "config/WorkFiles.h"
#include "download/IDownloadProgress.h"
#include "fakes/MapLabels.h"
#include "install/InstallHost.h"
#include "install/InstallSession.h"
#include "report/UsageSink.h"

namespace installtest {

// The sink every install of the tests reports to.
report::RecordingSink& Usage();

// A main window stand-in that records what the install subsystem asks of it,
// with the installation's session it shows.
class InstallTestHost final : public install::InstallHost, public IDownloadProgress {
public:
    struct Message {
        int number;
        int64_t wParam;
    };

    InstallTestHost(std::string workFolder, std::map<std::string, std::string> labels);

    void PostWindowMessage(int message, int64_t wParam) override;
    CConfigure& Config() override { return session.Config(); }
    std::string WorkFolder() const override { return session.WorkFolder(); }
    int CurrentLanguage() const override { return session.Language(); }
    queries::SubProgramLists& SubPrograms() override { return session.SubPrograms(); }
    report::UsageSink& UsageEvents() override { return Usage(); }
    std::optional<std::string> LayoutText(const std::string& name) override;
    void SelectRunningPage() override { runningPageSelected = true; }
    void LoadFallbackConfig() override { config::LoadFallbackLabels(session.Config(), labels_); }
    void SetQueryTimer(bool running) override { queryTimerCalls.push_back(running); }
    IDownloadProgress* DownloadProgress() override { return this; }
    int ShowMessageBox(int kind, bool owned) override;
    void ShowReplacePackageBox(const std::string& text) override {
        replaceBoxText = text;
        if (whileReplaceBoxShows) whileReplaceBoxShows();
    }
    void OpenUrl(const std::string& url) override { openedUrls.push_back(url); }
    void ReleaseInstanceMutex() override { mutexReleased = true; }
    void HideMainWindow() override { hidden = true; }
    void CloseMainWindow(int result) override { closedWith = result; }
    void RunWaitingWindow(const install::WaitingWindowRequest& request) override { waitingWindow = request; }
    void OnDownloadProgress(int64_t downloaded, int64_t total) override;

    std::vector<Message> Messages() const;
    std::vector<int> MessageNumbers() const;
    // The install path edit box: the user's text (which the session takes),
    // or no box at all.
    void SetPathEdit(std::optional<std::string> text);
    // What the box shows: the user's text or where the session moved it.
    std::optional<std::string> PathEditText() const;

    install::InstallSession session;
    bool runningPageSelected = false;
    std::vector<bool> queryTimerCalls;
    std::vector<int> messageBoxes;
    std::string replaceBoxText;
    std::function<void()> whileReplaceBoxShows;  // runs on the flow thread, after the package check
    std::function<void(int)> onMessage;          // runs on the posting thread, after recording
    std::vector<std::string> openedUrls;
    bool mutexReleased = false, hidden = false;
    std::optional<int> closedWith;
    std::optional<install::WaitingWindowRequest> waitingWindow;
    int64_t lastDownloaded = 0, lastTotal = 0;

private:
    mutable std::mutex mutex_;
    std::vector<Message> messages_;
    fakes::MapLabels labels_;
    std::optional<std::string> pathEdit_;
};

}  // namespace installtest
