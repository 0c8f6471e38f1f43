#pragma once
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/CommandLine.h"
#include "ui/UiContext.h"

namespace toolkit {
class HeadlessWindow;
class HeadlessWindowSystem;
}  // namespace toolkit
namespace ui {
class InstallUIMainWnd;
}

namespace app {

// Console mode: prints what the window shows and plays the user. It drives
// the main window on the headless back end, in real time, through the same
// clicks and choices a person makes.
class Console final : public ui::Presenter, public ui::Shell {
public:
    Console(const Options& options, bool interactive, bool terminalOutput);
    ~Console() override;

    // Hooks into the loop and starts reading the terminal and Ctrl-C.
    void Attach(toolkit::HeadlessWindowSystem& system, ui::InstallUIMainWnd& window);
    // Queues the first steps: language, folder, consent.
    void Begin();
    // 0 finish view, 1 failure or cancelled, 2 usage error.
    int ExitCode() const { return exitCode_; }
    // Blocks SIGINT in every thread made from now on (call first in main).
    static void BlockInterrupts();

    // Presenter.
    void OnWelcome(const std::string& product, const std::string& licenceLine, const std::string& privacyUrl,
                   const std::string& licenceUrl) override;
    void OnView(const std::string& view, const std::string& title) override;
    void OnMessageBox(const ui::MessageBoxInfo& box, std::function<void(int)> answer) override;
    void OnProgress(int percent) override;
    void OnBytes(int64_t done, int64_t total) override;
    void OnPresentRequest() override;
    void OnNotice(const std::string& text) override;
    // Shell: the folder of --dir.
    std::optional<std::string> BrowseForFolder() override;

    // "12.3 MB" and the progress line (tests read them).
    static std::string Bytes(int64_t bytes);
    static std::string ProgressLine(int percent, int64_t done, int64_t total, double seconds);

private:
    // Any thread: runs fn on the window thread.
    void Post(std::function<void()> fn);
    bool RunActions();
    // Window thread. The prompt stays the last thing on the screen until the
    // answer: notices print above it, and the progress line waits.
    void Ask(const std::string& prompt, std::function<void(const std::string&)> onAnswer);
    // Writes the prompt of the newest waiting question (again, when
    // repeated); outMutex_ held.
    void ShowPromptLocked(bool repeated);
    // Any thread: one line of its own.
    void Print(const std::string& text);
    void EndProgressLine();
    void InputThread();
    void SignalThread();
    void CloseWindow();
    bool Click(const std::string& name);
    // Window thread: presses the install or retry button; a start the checks
    // refused ends the run with 1.
    void StartOrEnd(const std::string& button);
    // The failure's cause under a box or the failure view, once per cause.
    void PrintCause();

    const Options options_;
    const bool interactive_, terminalOutput_;
    toolkit::HeadlessWindowSystem* system_ = nullptr;
    ui::InstallUIMainWnd* main_ = nullptr;
    toolkit::HeadlessWindow* window_ = nullptr;
    int exitCode_ = 1;

    std::mutex actionsMutex_;
    std::deque<std::function<void()>> actions_;
    std::vector<std::function<void(const std::string&)>> questions_;  // window thread

    std::mutex outMutex_;
    bool progressLineOpen_ = false;
    std::vector<std::string> prompts_;  // of the waiting questions, newest last
    bool promptOpen_ = false;           // the cursor stands after a prompt
    bool promptRepeated_ = false;       // ...which was written again below a notice
    int lastDecile_ = -1;
    std::atomic<int64_t> done_{0}, total_{0}, firstBytesMs_{-1};
    std::atomic<int> interrupts_{0};
    void BeginNow();

    bool folderGiven_ = false;
    bool welcomeShown_ = false, beginWaits_ = false;  // window thread
    std::string view_;                                // the last view told; window thread
    std::string causePrinted_;                        // window thread
    std::thread input_, signals_;
};

}  // namespace app
