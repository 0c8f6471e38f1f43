#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "report/ReportHost.h"
#include "report/UsageSink.h"

namespace toolkit {
class WindowSystem;
}

namespace ui {

// The desktop actions the windows ask for. The default acts through the OS
// layer; the console and tests give their own folder choice.
class Shell {
public:
    virtual ~Shell() = default;
    // Any thread.
    virtual void OpenInBrowser(const std::string& address);
    virtual void ShowInFileManager(const std::string& path);
    // The folder picker; nothing when the user cancels.
    virtual std::optional<std::string> BrowseForFolder() { return std::nullopt; }
    // Linux has no window blur accent: logged only.
    virtual void SetBlurAccent(int state);
    virtual std::optional<uint64_t> FreeDiskSpace(const std::string& folder);
    // The monitor's pixel size and scale; nothing is known without a display.
    struct DisplayMode {
        int width = 0, height = 0;
        double scale = 1.0;
    };
    virtual DisplayMode GetDisplayScale() { return {}; }
};

// A message box as a person reads it.
struct MessageBoxInfo {
    int kind = 0;
    std::string description, question, firstButton, secondButton;
    bool secondButtonShown = true;
};

// What the main window shows, told as it changes; the console prints it.
// Calls come on the window thread unless marked otherwise.
class Presenter {
public:
    virtual ~Presenter() = default;
    // The welcome view: product name, licence line (markup), and the two
    // addresses its links open; told once the data service's links came
    // (or its query gave up), after the view itself.
    virtual void OnWelcome(const std::string& /*product*/, const std::string& /*licenceLine*/,
                           const std::string& /*privacyUrl*/, const std::string& /*licenceUrl*/) {}
    // "welcome", "running", "finish", "failure" with the view's title text.
    virtual void OnView(const std::string& /*view*/, const std::string& /*title*/) {}
    // answer(1 or 2) presses the first or second button; call it on the
    // window thread, at most once; it does nothing once the box is gone.
    virtual void OnMessageBox(const MessageBoxInfo& /*box*/, std::function<void(int)> /*answer*/) {}
    virtual void OnProgress(int /*percent*/) {}
    // Bytes of the download; any thread.
    virtual void OnBytes(int64_t /*done*/, int64_t /*total*/) {}
    // Another start of the same product asked for this window.
    virtual void OnPresentRequest() {}
    // A notice for the tester (package replacement).
    virtual void OnNotice(const std::string& /*text*/) {}
};

// What every window of the installer is made with.
struct UiContext {
    toolkit::WindowSystem& system;
    Shell& shell;
    Presenter& presenter;
    // Where the windows' usage events go; the install flow and the queries
    // are handed the same.
    report::UsageSink& events;
    // Passive mode: message boxes take their first button after this pause.
    bool passive = false;
    int passiveDelayMs = 1500;
    // Tells the reporter who sends, once the window has read its product
    // configuration and before its first event; may be empty.
    std::function<void(const report::ReportIdentity&)> identifyReporter = {};
};

}  // namespace ui
