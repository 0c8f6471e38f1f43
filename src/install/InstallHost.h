#pragma once
#include <optional>
#include <string>

#include "install/Outcome.h"
#include "queries/QueryHost.h"

class IDownloadProgress;

namespace install {

// Parameters of the waiting window that starts the product.
struct WaitingWindowRequest {
    int adminFlag = 0;
    std::string installFolder;  // what is started must lie inside it
    std::string mainCommand, subCommand;
    int language = 0;
    int gifDuration = 0;
    std::string softwareName, softwareVersion;
};

// What the install flow, the pre-install checks and the product start need
// of the main window: its layout's labels, message boxes, the page, the
// timers, posting a message. What the installation knows is in the
// InstallSession. Every virtual may be called from the flow thread and must
// hand window work to the window thread itself.
class InstallHost : public queries::QueryHost {
public:
    // Text of a layout control (configuration labels, product-page links);
    // nothing when the layout has no such control.
    virtual std::optional<std::string> LayoutText(const std::string& name) = 0;
    // Page 1 of "main_tablayout" and of "page_layout": the running page.
    virtual void SelectRunningPage() = 0;
    // config::LoadFallbackLabels over the window's configuration labels.
    virtual void LoadFallbackConfig() = 0;
    // Window timer 2001 (the progress creep during the synchronous query).
    virtual void SetQueryTimer(bool running) = 0;
    // The window's download progress report.
    virtual IDownloadProgress* DownloadProgress() = 0;
    // The program's own message box of a kind; returns 1 or 2.
    virtual int ShowMessageBox(int kind, bool owned) = 0;
    // The tester's "replace the package by hand" box naming the package
    // that will run, in the window's language; returns when closed.
    virtual void ShowReplacePackageBox(const std::string& packagePath) = 0;
    // Shell "open" of an address or file.
    virtual void OpenUrl(const std::string& url) = 0;
    virtual void ReleaseInstanceMutex() = 0;
    virtual void HideMainWindow() = 0;
    virtual void CloseMainWindow(int result) = 0;
    // Runs the waiting window modally; it starts the product itself.
    virtual void RunWaitingWindow(const WaitingWindowRequest& request) = 0;
};

}  // namespace install
