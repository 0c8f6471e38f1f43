// What the worker threads ask of the main window, handed to the window thread.
#include <future>

#include "log/Log.h"
#include "toolkit/Window.h"
#include "toolkit/WindowSystem.h"
#include "ui/CAlientWnd.h"
#include "ui/InstallUIMainWnd.h"
#include "ui/LanguageFile.h"
#include "ui/MessageBoxWnd.h"

namespace ui {

namespace {
std::atomic<int> baseHeight{571};
}  // namespace

int InstallUIMainWnd::BaseHeight() { return baseHeight.load(); }
void InstallUIMainWnd::SetBaseHeight(int height) { baseHeight.store(height); }

InstallUIMainWnd::InstallUIMainWnd(UiContext& ui) : ui_(ui) {}

// The order matters: a worker may be blocked in Invoke, so the queue is closed and the waiters
// woken before the join. Joining first could wait for ever on a call that this thread would no
// longer run.
InstallUIMainWnd::~InstallUIMainWnd() {
    {
        std::lock_guard<std::mutex> lock(invokeMutex_);
        closed_ = true;
        invoked_.clear();
    }
    invokeCv_.notify_all();
    // The threads are moved out under the lock and joined without it, so a worker that needs
    // threadsMutex_ meanwhile cannot block the join.
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(threadsMutex_);
        workers.swap(workers_);
    }
    for (auto& t : workers)
        if (t.joinable()) t.join();
    carousel_.reset();
    if (window_) window_->SetHandler(nullptr);
}

// Runs fn on the window thread. With wait, fn may refer to the caller's locals; without it, fn can
// run after the caller has returned and must own what it captures. Once the window is closed fn is
// dropped silently, so callers set a default result beforehand.
void InstallUIMainWnd::Invoke(std::function<void()> fn, bool wait) {
    // On the window thread itself fn runs at once; queueing and waiting would block the very
    // thread that has to run it.
    if (std::this_thread::get_id() == windowThread_) {
        fn();
        return;
    }
    struct Call {
        bool started = false, done = false;
    };
    // Shared between caller and queue, because either may finish with it first.
    auto call = std::make_shared<Call>();
    {
        std::lock_guard<std::mutex> lock(invokeMutex_);
        if (closed_) return;
        invoked_.push_back([this, fn = std::move(fn), call] {
            {
                // Marked under the lock before fn begins, so a waiter can tell a running call from
                // one the closing window has dropped.
                std::lock_guard<std::mutex> lock(invokeMutex_);
                call->started = true;
            }
            // fn runs without the lock, leaving other threads free to queue calls in the meantime.
            fn();
            std::lock_guard<std::mutex> lock(invokeMutex_);
            call->done = true;
            invokeCv_.notify_all();
        });
    }
    window_->PostMessage(kMsgInvoke, 0);
    if (!wait) return;
    // Once started, the call uses the caller's stack: wait for its end even
    // when the window closes meanwhile.
    std::unique_lock<std::mutex> lock(invokeMutex_);
    // Ends when the call is done, or when the window closed before the call began; in that second
    // case fn never ran.
    invokeCv_.wait(lock, [&] { return call->done || (closed_ && !call->started); });
}

// Empties the whole queue for one message, so later messages may find nothing to do. Each call is
// taken out before it runs: a nested RunInvoked, from a modal box for instance, cannot run it
// twice.
void InstallUIMainWnd::RunInvoked() {
    while (true) {
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> lock(invokeMutex_);
            if (invoked_.empty()) return;
            fn = std::move(invoked_.front());
            invoked_.pop_front();
        }
        fn();
    }
}

void InstallUIMainWnd::PostWindowMessage(int message, int64_t wParam) {
    if (window_) window_->PostMessage(message, wParam);
}

// Nothing is returned when the control is missing or the window closed before the call ran.
std::optional<std::string> InstallUIMainWnd::LayoutText(const std::string& name) {
    std::optional<std::string> text;
    Invoke([&] {
        if (window_->HasControl(name)) text = window_->GetText(name);
    }, true);
    return text;
}

std::optional<std::string> InstallUIMainWnd::PathEditText() {
    std::optional<std::string> text;
    Invoke([&] {
        if (window_->HasControl("install_file_path_edit")) text = window_->GetText("install_file_path_edit");
    }, true);
    return text;
}

void InstallUIMainWnd::SetPathEditText(const std::string& text) {
    // The text is captured by value since nobody waits for this call.
    Invoke([this, text] { window_->SetText("install_file_path_edit", text); }, false);
}

void InstallUIMainWnd::SelectRunningPage() {
    Invoke([this] {
        window_->SelectPage("main_tablayout", 1);
        window_->SelectPage("page_layout", 1);
    }, false);
}

void InstallUIMainWnd::LoadFallbackConfig() {
    // Waits, so the caller can use the loaded values as soon as this returns.
    Invoke([this] { config_.LoadFallbackFromLayout(*window_); }, true);
}

void InstallUIMainWnd::SetQueryTimer(bool running) { PostWindowMessage(kMsgQueryTimer, running ? 1 : 0); }

int InstallUIMainWnd::ShowMessageBox(int kind, bool owned) {
    // Stays 0 when the window closes before the box could open.
    int result = 0;
    Invoke([&] {
        LOG(INFO) << " ShowMsgBox: " << kind;
        MessageBoxWnd box(ui_, kind, language_.load());
        result = box.DoModal(owned ? window_.get() : nullptr);
    }, true);
    return result;
}

void InstallUIMainWnd::ShowReplacePackageBox(const std::string& packagePath) {
    LOG(INFO) << " Replace package box: " << packagePath;
    Invoke([this, packagePath] {
        const auto entries = ReadLanguageGroup(ui_.system.Package(), language_.load(), "message_page");
        // A missing group or key leaves the prompt empty, and the notice still goes out with the
        // path.
        const std::string prompt = entries ? FindEntry(*entries, "ReplacePackageDesText") : std::string();
        ui_.presenter.OnNotice(prompt + "\r\n" + packagePath);
    }, true);
}

void InstallUIMainWnd::OpenUrl(const std::string& url) { ui_.shell.OpenInBrowser(url); }

void InstallUIMainWnd::ReleaseInstanceMutex() {
    if (releaseMutex_) releaseMutex_();
}

void InstallUIMainWnd::HideMainWindow() {
    Invoke([this] { window_->ShowWindow(false); }, false);
}

void InstallUIMainWnd::CloseMainWindow(int result) {
    Invoke([this, result] { window_->CloseWindow(result); }, false);
}

void InstallUIMainWnd::RunWaitingWindow(const install::WaitingWindowRequest& request) {
    // Capturing the request by reference works because the caller is held until the modal window
    // ends.
    Invoke([&] {
        CAlientWnd waiting(ui_, request, window_.get());
        waiting.ShowModal();
    }, true);
}

}  // namespace ui
