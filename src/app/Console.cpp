/*
 * Runs the installer in a terminal by answering the main window's notifications with printed lines
 * and playing the user's clicks. Input and signal threads never touch the window: they queue
 * actions through Post, and the loop's idle hook runs these one at a time on the window thread.
 * Begin's first steps wait until OnWelcome has printed the licence links; after that OnView and
 * OnMessageBox decide what is asked or clicked next. Output from different threads shares one lock
 * and a few flags that record whether the cursor stands after a prompt or a progress line.
 */
#include "app/Console.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "config/CConfigure.h"
#include "config/WorkFiles.h"
#include "install/Outcome.h"
#include "install/PreInstallCheck.h"
#include "platform/Clock.h"
#include "platform/Os.h"
#include "text/Text.h"
#include "toolkit/HeadlessWindow.h"
#include "toolkit/HeadlessWindowSystem.h"
#include "toolkit/Markup.h"
#include "ui/InstallUIMainWnd.h"

namespace app {

namespace {

// Wakes the loop; the main window ignores the number.
constexpr int kMsgWake = 3003;

// Names, addresses and box texts come from the server or the skin: an escape
// or carriage return in them would rewrite the terminal. C0 controls but line
// feed and tab, DEL and the C1 controls (UTF-8 C2 80 to C2 9F) are dropped.
std::string Printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) continue;
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

// Drops the markup, then trims both ends. Text of nothing but white space becomes empty, which
// callers test for.
std::string Plain(const std::string& markup) {
    std::string text = toolkit::MarkupToPlainText(markup);
    size_t b = text.find_first_not_of(" \r\n\t");
    size_t e = text.find_last_not_of(" \r\n\t");
    return b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
}

// The texts of the links of a rich text, by link index.
std::vector<std::string> LinkTexts(const std::string& markup) {
    std::vector<std::string> links;
    for (const auto& run : toolkit::ParseMarkup(markup)) {
        if (run.kind != toolkit::RunKind::Text || run.style.link < 0) continue;
        // Runs with the same index are joined, since one link may be split by a change of style.
        // An index that was skipped is left as an empty string.
        if (links.size() <= static_cast<size_t>(run.style.link)) links.resize(run.style.link + 1);
        links[run.style.link] += run.text;
    }
    return links;
}

// Only the first character counts: "yes" and "Y" agree, " y" does not. An empty line, just Enter,
// takes the default the prompt shows in capitals.
bool IsYes(const std::string& line, bool byDefault) {
    if (line.empty()) return byDefault;
    return line[0] == 'y' || line[0] == 'Y';
}

}  // namespace

Console::Console(const Options& options, bool interactive, bool terminalOutput)
    : options_(options), interactive_(interactive), terminalOutput_(terminalOutput) {}

Console::~Console() = default;

// New threads inherit the mask. SIGINT must be blocked in all of them, or its default action could
// end the process before sigwait in SignalThread receives it.
void Console::BlockInterrupts() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void Console::Attach(toolkit::HeadlessWindowSystem& system, ui::InstallUIMainWnd& window) {
    system_ = &system;
    main_ = &window;
    // Null if the window is not a headless one; Click and CloseWindow test for that.
    window_ = dynamic_cast<toolkit::HeadlessWindow*>(window.GetWindow());
    system.SetIdleHook([this] { return RunActions(); });
    // The threads start after main_ is set, because their actions use it and Post needs it to wake
    // the loop. They are detached since they sit in blocking reads and waits, and destroying a
    // joinable std::thread would end the program.
    signals_ = std::thread([this] { SignalThread(); });
    signals_.detach();
    if (interactive_) {
        input_ = std::thread([this] { InputThread(); });
        input_.detach();
    }
}

void Console::Post(std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> lock(actionsMutex_);
        actions_.push_back(std::move(fn));
    }
    // The wake comes after the push, so the loop finds the action when it looks. Before Attach
    // there is no window to wake and the action just stays queued.
    if (main_ != nullptr) main_->PostWindowMessage(kMsgWake, 0);
}

bool Console::RunActions() {
    std::function<void()> fn;
    {
        std::lock_guard<std::mutex> lock(actionsMutex_);
        if (actions_.empty()) return false;
        fn = std::move(actions_.front());
        actions_.pop_front();
    }
    // Runs outside the lock: actions call Post themselves, and taking this non-recursive mutex
    // twice would deadlock.
    fn();
    return true;
}

// With "Install? [y/N] " waiting, a first notice goes on the line below and the prompt is written
// again under it. On a terminal a second notice erases that repeated prompt and takes its row, so
// copies of the question do not pile up.
void Console::Print(const std::string& text) {
    std::lock_guard<std::mutex> lock(outMutex_);
    // A prompt we repeated below an earlier notice makes room for this one;
    // the prompt as first asked stays where it is.
    if (promptOpen_ && promptRepeated_ && terminalOutput_) std::fputs("\r\x1b[K", stdout);
    else if (progressLineOpen_ || promptOpen_) std::fputs("\n", stdout);
    progressLineOpen_ = false;
    promptOpen_ = false;
    std::fputs(Printable(text).c_str(), stdout);
    std::fputs("\n", stdout);
    // The question still waits: ask it again below the notice.
    ShowPromptLocked(true);
    std::fflush(stdout);
}

// Writes no line end, so the cursor stays after the prompt, and does not flush; callers do that
// while still holding the lock.
void Console::ShowPromptLocked(bool repeated) {
    if (prompts_.empty()) return;
    std::fputs(Printable(prompts_.back()).c_str(), stdout);
    promptOpen_ = true;
    promptRepeated_ = repeated;
}

void Console::EndProgressLine() {
    std::lock_guard<std::mutex> lock(outMutex_);
    if (!progressLineOpen_) return;
    std::fputs("\n", stdout);
    std::fflush(stdout);
    progressLineOpen_ = false;
}

void Console::Ask(const std::string& prompt, std::function<void(const std::string&)> onAnswer) {
    {
        std::lock_guard<std::mutex> lock(outMutex_);
        if (promptOpen_ && promptRepeated_ && terminalOutput_) std::fputs("\r\x1b[K", stdout);
        else if (progressLineOpen_ || promptOpen_) std::fputs("\n", stdout);
        progressLineOpen_ = false;
        // prompts_ and questions_ grow and shrink together, newest last. prompts_ needs the lock
        // because printing from other threads reads it; questions_ belongs to the window thread.
        // An answer cannot arrive between the two pushes, as it is delivered by an action on this
        // same thread.
        prompts_.push_back(prompt);
        ShowPromptLocked(false);
        std::fflush(stdout);
    }
    questions_.push_back(std::move(onAnswer));
}

void Console::InputThread() {
    std::string line;
    while (std::getline(std::cin, line)) {
        {
            // The terminal echoed the line's end: the cursor starts a new line.
            std::lock_guard<std::mutex> lock(outMutex_);
            promptOpen_ = false;
        }
        // The line is captured by copy, because getline reuses the string for the next one. It
        // answers the newest question; with none waiting it is dropped.
        Post([this, line] {
            if (questions_.empty()) return;
            auto answer = std::move(questions_.back());
            questions_.pop_back();
            {
                std::lock_guard<std::mutex> lock(outMutex_);
                if (!prompts_.empty()) prompts_.pop_back();
                // An older question still waits: show it again.
                if (!promptOpen_ && !prompts_.empty()) {
                    ShowPromptLocked(true);
                    std::fflush(stdout);
                }
            }
            // Called last, with its question already removed and the lock released, because an
            // answer may print or ask the next question.
            answer(line);
        });
    }
}

void Console::SignalThread() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    while (true) {
        int signal = 0;
        if (sigwait(&set, &signal) != 0) continue;
        // fetch_add gives the count before this signal: 0 for the first Ctrl-C, which presses the
        // close button, and 1 for the second, which ends the process at once. That path uses write
        // and _exit rather than Print, so it works even if another thread holds the output lock.
        // 130 is the shell convention of 128 plus SIGINT's number, 2.
        if (interrupts_.fetch_add(1) >= 1) {
            const char text[] = "\nStopped. The download resumes where it stopped on the next start.\n";
            (void)!::write(STDOUT_FILENO, text, sizeof text - 1);
            ::_exit(130);
        }
        Post([this] {
            // An empty line moves the cursor off an open prompt or progress line.
            Print("");
            main_->Press("closebtn");
        });
    }
}

bool Console::Click(const std::string& name) { return window_ != nullptr && window_->Click(name); }

void Console::CloseWindow() {
    if (window_ != nullptr) window_->CloseWindow(0);
}

void Console::Begin() {
    // The language of --lang was chosen before the window showed (ChooseLanguage).
    // The first question waits for the welcome text and its links.
    Post([this] {
        if (welcomeShown_) BeginNow();
        else beginWaits_ = true;
    });
}

void Console::BeginNow() {
    Post([this] {
        if (!options_.dir.empty()) {
            // Must be set before the click: BrowseForFolder, which supplies the folder picker's
            // answer, returns nothing until then.
            folderGiven_ = true;
            Click("browser_btn");
            // Reads back what the window made of the folder, so the check and the printed line
            // concern the path the session holds, not the raw option.
            const std::string folder = main_->Session().ChosenPath().value_or(std::string());
            const std::string why = install::UnsafeInstallFolder(folder, main_->Config().GetSoftwareName());
            if (!why.empty()) {
                Print("Install folder refused: " + why);
                exitCode_ = install::kExitUsage;
                CloseWindow();
                return;
            }
            Print("Install folder: " + folder);
        }
        if (options_.yes) {
            StartOrEnd("install_btn");
        } else if (interactive_) {
            Ask("Install? [y/N] ", [this](const std::string& line) {
                if (IsYes(line, false)) StartOrEnd("install_btn");
                else CloseWindow();
            });
        } else {
            Print("Nothing was installed: agree to the licence with --yes to install without a terminal.");
            exitCode_ = install::kExitUsage;
            CloseWindow();
        }
    });
}

void Console::OnWelcome(const std::string& product, const std::string& licenceLine, const std::string& privacyUrl,
                        const std::string& licenceUrl) {
    Print(Plain(product));
    Print(Plain(licenceLine));
    const auto links = LinkTexts(licenceLine);
    // The first link of the licence line is the privacy policy and the second the licence; English
    // names stand in when the text has fewer links.
    Print("  " + (links.size() > 0 ? links[0] : std::string("Privacy Policy")) + ": " + privacyUrl);
    Print("  " + (links.size() > 1 ? links[1] : std::string("License Agreement")) + ": " + licenceUrl);
    welcomeShown_ = true;
    // Begin's action and this call may come in either order, and the later one starts the steps.
    // Clearing the flag keeps another welcome from starting them again.
    if (beginWaits_) {
        beginWaits_ = false;
        BeginNow();
    }
}

void Console::StartOrEnd(const std::string& button) {
    // An empty view_ is how a refused start is noticed: OnView fills it if the click leads to
    // another view. Clearing causePrinted_ lets a retry that fails for the same reason print it
    // again.
    view_.clear();
    causePrinted_.clear();
    Click(button);
    // The start's checks answered with a box (no space, a refused folder, the
    // product running): the window stays where it was and nothing follows,
    // so the run ends here with its failure.
    if (!view_.empty()) return;
    PrintCause();
    Print("Nothing was installed.");
    exitCode_ = install::kExitFailed;
    CloseWindow();
}

void Console::PrintCause() {
    const std::string cause = main_->Session().FailureCause();
    // A message box and the failure view may report the same cause one after the other; the second
    // is skipped.
    if (cause.empty() || cause == causePrinted_) return;
    causePrinted_ = cause;
    Print("  " + cause);
}

void Console::OnView(const std::string& view, const std::string& title) {
    view_ = view;
    if (view == "welcome") return;
    if (view == "running") {
        // Back to -1 so that a retry reports its progress from the first step again when output is
        // not a terminal.
        lastDecile_ = -1;
        Print(title);
        return;
    }
    EndProgressLine();
    Print("== " + title + " ==");
    if (view == "finish") {
        // The exit code follows the latest end view, so a retry that succeeds replaces the code
        // set by the failure before it.
        exitCode_ = install::RowOf(main_->Session().outcome.load()).consoleExit;
        const CConfigure::Snapshot product = main_->Config().Current();
        if (IsDownloadOnlyAddress(product->extraDownloadUrl)) {
            // Only downloaded: nothing starts, so the file is shown where it was saved.
            Print("Saved as " + main_->Files().DownloadOnlyPackagePath());
            // Posted, not called here, so the click happens after this notification has returned
            // to the window.
            Post([this] {
                main_->Press("start_app");
                CloseWindow();
            });
            return;
        }
        // The product starts itself when the configuration asks for it.
        if (product->needStartFlag == 1) return;
        if (options_.yes || !interactive_) {
            Post([this] { Click("start_app"); });
        } else {
            Ask("Start " + product->softwareName + " now? [Y/n] ", [this](const std::string& line) {
                if (IsYes(line, true)) Click("start_app");
                else CloseWindow();
            });
        }
        return;
    }
    if (view == "failure") {
        exitCode_ = install::RowOf(main_->Session().outcome.load()).consoleExit;
        PrintCause();
        Print(Plain(window_->GetText("text_fail_advice")));
        // The advice was reduced to plain text, which shows no link target, so the address gets a
        // line of its own.
        const std::string address = main_->AdviceUrl();
        if (!address.empty()) Print("  " + address);
        if (interactive_ && !options_.yes) {
            Ask("Try again? [y/N] ", [this](const std::string& line) {
                if (IsYes(line, false)) StartOrEnd("retry_btn");
                else CloseWindow();
            });
        } else {
            Post([this] { CloseWindow(); });
        }
    }
}

void Console::OnMessageBox(const ui::MessageBoxInfo& box, std::function<void(int)> answer) {
    std::string text = Plain(box.description);
    if (const std::string q = Plain(box.question); !q.empty()) text += " " + q;
    Print("! " + text);
    PrintCause();
    if (!box.secondButtonShown) {
        // Buttons are numbered from 1. The box has a single choice, so it is answered without
        // asking, in a later action and not from inside this call.
        Post([answer] { answer(1); });
        return;
    }
    if (interactive_) {
        // Only a line of exactly "2" picks the second button; Enter or anything else picks the
        // first.
        Ask("  [1] " + box.firstButton + "  [2] " + box.secondButton + " ",
            [answer](const std::string& line) { answer(line == "2" ? 2 : 1); });
        return;
    }
    // Nobody to ask: the cancel question only comes from Ctrl-C, which meant cancel.
    const int button = box.kind == install::MsgCancel ? 2 : 1;
    Post([answer, button] { answer(button); });
}

void Console::OnBytes(int64_t done, int64_t total) {
    int64_t unset = -1;
    // The exchange succeeds only while the value is still -1, so the time of the first call is
    // kept and later calls leave it alone.
    firstBytesMs_.compare_exchange_strong(unset, platform::Os().clock->NowMs());
    done_.store(done);
    total_.store(total);
}

std::string Console::Bytes(int64_t bytes) { return text::SizeText(bytes); }

std::string Console::ProgressLine(int percent, int64_t done, int64_t total, double seconds) {
    char head[16];
    std::snprintf(head, sizeof head, "%3d%%", percent);
    std::string line = head;
    if (total <= 0) return line;
    line += "  " + Bytes(done) + " of " + Bytes(total);
    // Without elapsed time or bytes there is no speed to divide by, and a complete download has no
    // time left: the line ends after the sizes.
    if (seconds <= 0 || done <= 0 || done >= total) return line;
    // 30,000,000 of 100,000,000 bytes after 12 s gives 2,500,000 bytes a second; the other
    // 70,000,000 need 28 s. Adding 0.5 rounds to the nearest second.
    const double speed = done / seconds;
    const int left = static_cast<int>((total - done) / speed + 0.5);
    char tail[64];
    std::snprintf(tail, sizeof tail, "  %s/s  %d s left", Bytes(static_cast<int64_t>(speed)).c_str(), left);
    return line + tail;
}

void Console::OnProgress(int percent) {
    const int64_t first = firstBytesMs_.load();
    const double seconds = first < 0 ? 0 : (platform::Os().clock->NowMs() - first) / 1000.0;
    // Bytes belong to the download, which fills the bar up to 80.
    const bool downloading = percent < 80;
    const std::string line =
        ProgressLine(percent, downloading ? done_.load() : 0, downloading ? total_.load() : 0, seconds);
    std::lock_guard<std::mutex> lock(outMutex_);
    // A waiting question keeps the screen: the line would write over its prompt.
    if (!prompts_.empty()) return;
    if (terminalOutput_) {
        // The carriage return writes over the previous line, and the escape sequence clears what a
        // longer one left behind. No line end follows, so the next notice has to break the line
        // first.
        std::fputs(("\r  " + line + "\x1b[K").c_str(), stdout);
        // Tells Print, Ask and EndProgressLine that the cursor is still on this line.
        progressLineOpen_ = true;
    } else if (percent / 10 > lastDecile_) {
        // Into a file or pipe goes one line for each new step of ten: 7 prints (0 is above -1), 9
        // does not, 12 does.
        lastDecile_ = percent / 10;
        std::fputs(("  " + line + "\n").c_str(), stdout);
    }
    std::fflush(stdout);
}

void Console::OnPresentRequest() { Print("(Another start of this installer was asked to wait for this one.)"); }

void Console::OnNotice(const std::string& text) { Print(text); }

std::optional<std::string> Console::BrowseForFolder() {
    // Nothing counts as a cancelled choice; a folder is given only once BeginNow has taken up
    // --dir.
    if (!folderGiven_) return std::nullopt;
    return options_.dir;
}

}  // namespace app
