// The real program as a user starts it in a terminal-less console: a copy of
// the executable with its test settings file, private homes, the simulator.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fakes/FakeOs.h"
#include "support/Eventually.h"
#include "support/ProcessWait.h"
#include "support/SetupFolders.h"
#include "support/SimServer.h"
#include "support/Spawn.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so a test that looks for a text in it
// fails at that check and not here.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Result {
    // Stays -1 until a run is over; Wait gives 0 or more, so -1 cannot be taken for a result.
    int exitCode = -1;
    std::string output;
};

// What a terminal shows of the bytes a program wrote: carriage return, line
// feed, backspace and "erase to the end of the line" (ESC [ K) act as on a
// terminal; other escape sequences are dropped. Lines come right-trimmed.
class Screen {
public:
    // Row and column carry over between calls, so a line that arrives in two reads goes on where
    // the first one stopped. Columns count bytes: a two-byte UTF-8 letter takes two of them.
    void Feed(const std::string& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (c == '\r') {
                col_ = 0;
            } else if (c == '\n') {
                // The column stays. The return to column 0 comes from the carriage return that a
                // pseudo-terminal by default puts before each line feed.
                ++row_;
            } else if (c == '\b') {
                if (col_ > 0) --col_;
            } else if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
                // Skips the parameters up to the final byte, which lies between '@' and '~'. For
                // ESC [ 3 1 m the search stops at 'm', and the outer loop goes on behind it.
                size_t end = i + 2;
                while (end < bytes.size() && !(bytes[end] >= '@' && bytes[end] <= '~')) ++end;
                // Erasing cuts the line at the cursor: "80%", a carriage return and ESC [ K leave
                // an empty line. A cursor at or behind the end has nothing to erase.
                if (end < bytes.size() && bytes[end] == 'K' && row_ < lines_.size() && col_ < lines_[row_].size())
                    lines_[row_].resize(col_);
                i = end;
            } else if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') {
                // Rows come into being when something is printed on them, so line feeds at the end
                // add none: "a\n\n" gives one line, "a\n\nb" gives three.
                if (lines_.size() <= row_) lines_.resize(row_ + 1);
                std::string& line = lines_[row_];
                // A cursor behind the end is reached with blanks: 'x' at column 4 of "ab" gives
                // "ab  x". Inside the line the old byte is replaced, so "abc\rX" shows "Xbc".
                if (line.size() <= col_) line.resize(col_ + 1, ' ');
                line[col_++] = c;
            }
        }
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        // Works on a copy of each line: trimming the stored one would change what later writes
        // find on the screen.
        for (std::string line : lines_) {
            while (!line.empty() && line.back() == ' ') line.pop_back();
            out.push_back(line);
        }
        return out;
    }
    std::string Text() const {
        std::string text;
        for (const auto& line : Lines()) text += line + "\n";
        return text;
    }

private:
    std::vector<std::string> lines_;
    // The cursor, counted from 0. row_ may lie behind the end of lines_ until a character is
    // printed there, so code that reads lines_[row_] checks the size first.
    size_t row_ = 0, col_ = 0;
};

// The program on a pseudo-terminal, as a person at a terminal runs it: what
// it writes lands on a Screen, what the test types arrives as keys.
class Terminal {
public:
    Terminal(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
        std::vector<char*> cargv, cenv;
        for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
        for (const auto& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
        cargv.push_back(nullptr);
        cenv.push_back(nullptr);
        struct winsize size {};
        size.ws_row = 50;
        size.ws_col = 200;
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            ::execve(cargv[0], cargv.data(), cenv.data());
            ::_exit(127);
        }
        if (pid_ > 0) reader_ = std::thread([this] { Read(); });
    }
    ~Terminal() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            (void)support::WaitForChild(pid_, std::chrono::minutes(1));
        }
        stop_.store(true);
        if (reader_.joinable()) reader_.join();
        if (master_ >= 0) ::close(master_);
    }

    bool Started() const { return pid_ > 0; }
    void Type(const std::string& keys) { (void)!::write(master_, keys.data(), keys.size()); }
    // Bounded wait until the screen satisfies pred (woken by each write).
    bool WaitFor(const std::function<bool(const Screen&)>& pred) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return pred(screen_) || closed_; }) &&
               pred(screen_);
    }
    bool WaitForText(const std::string& text) {
        return WaitFor([&](const Screen& s) { return s.Text().find(text) != std::string::npos; });
    }
    // The program's exit code; -1 when it still runs after two minutes
    // (the failed expectation says so, and the destructor kills it).
    int Wait() {
        const auto code = support::WaitForChild(pid_, std::chrono::minutes(2));
        exited_ = code.has_value();
        if (!code)
            ADD_FAILURE() << "the program still runs two minutes after the test waited for it\n" << Shown().Text();
        return code.value_or(-1);
    }
    Screen Shown() {
        std::lock_guard<std::mutex> lock(mutex_);
        return screen_;
    }

private:
    void Read() {
        char buffer[4096];
        while (!stop_.load()) {
            // A child the program left running may hold the terminal open: the
            // reader also ends when the test is done with it.
            struct pollfd ready = {master_, POLLIN, 0};
            const int polled = ::poll(&ready, 1, 100);
            // A timeout or an interrupted poll is no end of the output; going round again is what
            // gets stop_ checked.
            if (polled == 0 || (polled < 0 && errno == EINTR)) continue;
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            // Taken after the read, so a test can look at the screen while the reader waits for
            // output. It covers the change and the notification, and is released at the end of
            // each round.
            std::lock_guard<std::mutex> lock(mutex_);
            if (n <= 0) {  // EIO once the program and its children closed the terminal
                closed_ = true;
                changed_.notify_all();
                return;
            }
            screen_.Feed(std::string(buffer, static_cast<size_t>(n)));
            changed_.notify_all();
        }
    }

    int master_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
    std::thread reader_;
    // Guards screen_ and closed_, which the reader writes and the test's thread reads. stop_ is
    // read outside this lock and is atomic for that reason.
    std::mutex mutex_;
    std::condition_variable changed_;
    Screen screen_;
    bool closed_ = false;
    std::atomic<bool> stop_{false};
};

const char* const kCancelChoices = "[1] Continue  [2] Cancel";

// Gives the index of the first line that contains the text, or npos. Callers have to rule out npos
// before they use the result as an index.
size_t LineWith(const std::vector<std::string>& lines, const std::string& text) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos) return i;
    return std::string::npos;
}

class ConsoleProgram : public ::testing::Test {
protected:
    void SetUp() override {
        root = dir.path();
        for (const char* sub : {"bin", "home", "cache", "state", "run", "tmp", "Programs"})
            fs::create_directories(root + "/" + sub);
        // The XDG base directory rules ask for a runtime folder that only its owner can enter.
        // create_directories leaves whatever the umask allows, so the mode is replaced and not
        // added to.
        fs::permissions(root + "/run", fs::perms::owner_all, fs::perm_options::replace);
        fs::permissions(root + "/cache", fs::perms::owner_all, fs::perm_options::replace);
        // The settings file is written beside this copy, so the folder of the built executable
        // stays as it was and tests do not share settings.
        fs::copy_file(ONLINE_INSTALLER_PATH, root + "/bin/online-installer");
        sim::ServeSamplePackage(sim, SAMPLE_PACKAGE_PATH);
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the mode is set and before a program can read the file.
        std::ofstream(root + "/bin/qv_downloader.cfg") << sim::ProgramSettingsFor(sim, "", SAMPLE_PACKAGE_CA_FILE);
        // Mode 0644 whatever the umask is: others may read the settings, and only the owner may
        // write them.
        fs::permissions(root + "/bin/qv_downloader.cfg", fs::perms::owner_read | fs::perms::owner_write |
                                                             fs::perms::group_read | fs::perms::others_read);
    }

    std::vector<std::string> Environment(const std::vector<std::string>& extra) const {
        std::vector<std::string> env = support::ProgramEnvironment(root);
        for (const auto& e : extra) support::SetVariable(env, e);  // in place of the default of that name
        return env;
    }

    // Starts the program with standard input from /dev/null and its output in a file.
    pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
                const std::string& outputFile, const std::vector<std::string>& launcher = {},
                const std::string& workingFolder = {}, const std::string& errorFile = {}) {
        std::vector<std::string> argv = launcher;
        argv.push_back(root + "/bin/online-installer");
        argv.insert(argv.end(), args.begin(), args.end());
        const auto env = Environment(extraEnv);
        return support::Spawn(argv, {.output = outputFile, .errors = errorFile, .folder = workingFolder, .env = &env});
    }

    // The program's exit code; a run still going after two minutes is killed
    // and reported.
    static int Wait(pid_t pid) {
        if (auto code = support::WaitForChild(pid, std::chrono::minutes(2))) return *code;
        ADD_FAILURE() << "the program still ran after two minutes: killed";
        ::kill(pid, SIGKILL);
        return support::WaitForChild(pid, std::chrono::minutes(1)).value_or(-1);
    }

    Result Run(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {},
               const std::string& workingFolder = {}) {
        // The counter gives each run of a test its own file, output-1.txt, output-2.txt, so a
        // later run does not overwrite an earlier one. Standard error goes into the same file, as
        // no errorFile is passed.
        const std::string out = root + "/output-" + std::to_string(++runs) + ".txt";
        Result r;
        r.exitCode = Wait(Start(args, extraEnv, out, {}, workingFolder));
        r.output = ReadFile(out);
        return r;
    }

    // The newest log of the program: in the test's private cache folder.
    std::string LogText() const {
        const std::string cache = root + "/cache/online-installer";
        fs::path newest;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(cache, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            const fs::path& p = it->path();
            if (p.extension() != ".log" || p.filename().string().rfind("ArbeloPictureReader_setup_", 0) != 0) continue;
            if (newest.empty() || fs::last_write_time(p) > fs::last_write_time(newest)) newest = p;
        }
        return newest.empty() ? std::string() : ReadFile(newest);
    }

    // Looks for a plain substring in the query and the body of the requests to both paths, so a
    // needle also matches inside a longer word. Requests of earlier runs in the same test count
    // too unless ClearRequests was called.
    bool CollectorGot(const std::string& needle) {
        for (const char* path : {"/g/collect", "/collector"}) {
            const Json::Value requests = sim.Requests(path);
            for (const auto& r : requests)
                if (r["query"].asString().find(needle) != std::string::npos ||
                    r["body"].asString().find(needle) != std::string::npos)
                    return true;
        }
        return false;
    }

    // The package host answers and then sends nothing: a run stays in its download.
    void StallThePackage() {
        Json::Value stall = sim::FaultJson("/arbelo/ArbeloPictureReader_setup.exe", "stall_after");
        stall["bytes"] = 0;
        sim.Fault(stall);
    }

    // Holds for runs started with --dir root/Programs; a test that passes another folder has to
    // look elsewhere.
    std::string Product() const { return root + "/Programs/Corvalight/Arbelo Picture Reader/ArbeloPictureReader"; }

    // The program on a terminal of its own, in the test's homes.
    std::unique_ptr<Terminal> OnTerminal(const std::vector<std::string>& args,
                                         const std::vector<std::string>& extraEnv = {}) {
        std::vector<std::string> argv = {root + "/bin/online-installer"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> env = Environment(extraEnv);
        env.push_back("TERM=xterm");
        // argv and env may go when this function returns: the fork happens inside the constructor,
        // and the child has its own copy of them.
        return std::make_unique<Terminal>(argv, env);
    }

    // A run on a terminal that agreed to install and pressed Ctrl-C while a
    // slow download goes on: the cancel question is on the screen. Null, after
    // a failure that shows the screen, when it did not get that far.
    std::unique_ptr<Terminal> CancelDuringASlowDownload() {
        Json::Value slow = sim::FaultJson("/arbelo/ArbeloPictureReader_setup.exe", "rate");
        slow["bytes_per_sec"] = 400000;
        slow["method"] = "GET";
        sim.Fault(slow);
        auto terminal = OnTerminal({"--console", "--dir", root + "/Programs"});
        bool ok = terminal->Started() && terminal->WaitForText("Install? [y/N]");
        if (ok) terminal->Type("y\r");
        ok = ok && terminal->WaitForText(" MB of ");  // the download shows its progress
        if (ok) terminal->Type("\x03");
        ok = ok && terminal->WaitForText(kCancelChoices);
        if (ok) return terminal;
        ADD_FAILURE() << "no cancel question during the download\n" << terminal->Shown().Text();
        return nullptr;
    }

    // A window start on a virtual display; stdout and stderr apart.
    Result RunWindow(const std::vector<std::string>& args, std::string& errors) {
        const std::string out = root + "/window-" + std::to_string(++runs) + ".txt";
        const std::string err = root + "/window-" + std::to_string(runs) + ".err";
        Result r;
        r.exitCode = Wait(Start(args, {"GDK_BACKEND=x11"}, out, {OI_WITH_XVFB}, {}, err));
        r.output = ReadFile(out);
        errors = ReadFile(err);
        return r;
    }

    // Members are destroyed in reverse order, so the simulator goes before the folder.
    fakes::TempDir dir;
    std::string root;
    sim::SimServer sim;
    int runs = 0;
};

TEST_F(ConsoleProgram, InstallsTheSampleProductInTheUsersLanguage) {
    const Result r = Run({"--console", "--yes", "--dir", root + "/Programs"}, {"LANGUAGE=de"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // LANG is C.UTF-8, so the German heading can only come from LANGUAGE=de.
    EXPECT_NE(r.output.find("== Installation abgeschlossen =="), std::string::npos) << r.output;
    EXPECT_TRUE(fs::exists(Product()));
    // The reporter drained before the last shut-down line: the close event,
    // queued by the window's close, reached the collector.
    EXPECT_TRUE(CollectorGot("Close"));
    const std::string log = LogText();
    const size_t e1 = log.find(" Wait exit 1"), e2 = log.find(" Wait exit 2"), e3 = log.find(" Wait exit 3");
    // Only the third mark needs an ASSERT: a missing first or second one is npos, the largest
    // value, and fails one of the order checks below. The message shows at most the last 2000
    // characters of the log.
    ASSERT_NE(e3, std::string::npos) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
    EXPECT_LT(e1, e2);
    EXPECT_LT(e2, e3);
}

TEST_F(ConsoleProgram, RelativeFolderIsTheOneBesideTheStart) {
    const Result r = Run({"--console", "--yes", "--dir", "Programs/"}, {}, root);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Install folder: " + root + "/Programs/Corvalight\n"), std::string::npos) << r.output;
    EXPECT_TRUE(fs::exists(Product()));
    const std::string log = LogText();
    EXPECT_EQ(log.find("CreateProcess failed"), std::string::npos) << "the product started";
    EXPECT_EQ(log.find("Product start refused"), std::string::npos);
}

TEST_F(ConsoleProgram, FolderOthersCanChangeIsRefusedWithOneLine) {
    fs::create_directories(root + "/shared");
    // Set after the folder is made, because the umask would otherwise take away the write bits
    // this test is about.
    fs::permissions(root + "/shared", fs::perms::all, fs::perm_options::replace);  // 0777, no sticky bit
    const Result r = Run({"--console", "--yes", "--dir", root + "/shared"});
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("Install folder refused: " + root + "/shared is writable by group or others\n"),
              std::string::npos)
        << r.output;
    EXPECT_FALSE(fs::exists(root + "/shared/Corvalight"));
    // The refusal has to come before the download: no request for the package may have reached the
    // host.
    EXPECT_TRUE(sim.Requests("/arbelo/ArbeloPictureReader_setup.exe").empty());
}

TEST_F(ConsoleProgram, ServerTextsCannotDriveTheTerminal) {
    Json::Value info;
    const std::string hostile =
        "{base}/missing\x1b]0;owned\x07\x1b[2J\xc2\x9b"
        "31m.exe";
    info["Download_url"] = hostile;
    info["Extra_download_url"] = hostile;
    sim.Control("download_info", info);
    const Result r = Run({"--console", "--yes", "--dir", root + "/Programs"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("/missing]0;owned[2J"), std::string::npos) << "the address is printed, tamed\n" << r.output;
    for (const char c : {'\x1b', '\x07', '\r'}) EXPECT_EQ(r.output.find(c), std::string::npos) << int(c);
    EXPECT_EQ(r.output.find("\xc2\x9b"), std::string::npos);
}

TEST_F(ConsoleProgram, WithoutConsentNothingIsInstalled) {
    const Result r = Run({"--console", "--dir", root + "/Programs"});
    // Standard input is /dev/null, so nobody can agree; the run ends with the code of a usage
    // error and names the option that was needed.
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("--yes"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(Product()));
}

TEST_F(ConsoleProgram, UsageErrors) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--frobnicate"}, std::vector<std::string>{"--lang"},
          std::vector<std::string>{"--console", "--yes", "--lang", "xx"}}) {
        const Result r = Run(args);
        EXPECT_EQ(r.exitCode, 2) << args[0] << "\n" << r.output;
    }
    const Result help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("--console"), std::string::npos);
    const Result version = Run({"--version"});
    EXPECT_NE(version.output.find("online-installer 2.5.0"), std::string::npos) << version.output;
}

TEST_F(ConsoleProgram, BlockedRegionIsTurnedAway) {
    Json::Value geo;
    geo["countryCode"] = "IR";
    sim.Control("geo", geo);
    const Result r = Run({"--console", "--yes"});
    EXPECT_EQ(r.exitCode, 3) << r.output;
    EXPECT_NE(r.output.find("does not provide service in your current region"), std::string::npos) << r.output;
    // The name is compared letter for letter, so it has to be spelled here as the program sends
    // it.
    EXPECT_TRUE(CollectorGot("CountryStartupForbided"));
    EXPECT_TRUE(sim.Requests("/queryDownloaderV2").empty()) << "no query for a blocked region";
}

TEST_F(ConsoleProgram, SecondInstanceEndsWithFour) {
    // The first instance must still be running when the second starts; a quick download could let
    // it finish, and the second would then install instead of ending with 4.
    StallThePackage();
    const pid_t first = Start({"--console", "--yes", "--dir", root + "/Programs"}, {}, root + "/first.txt");
    // The first instance is downloading (and stalled) once the package host sees it.
    const bool downloading =
        support::Eventually([&] { return !sim.Requests("/arbelo/ArbeloPictureReader_setup.exe").empty(); });
    ASSERT_TRUE(downloading) << ReadFile(root + "/first.txt");
    const Result second = Run({"--console", "--yes"});
    EXPECT_EQ(second.exitCode, 4) << second.output;
    // A stalled download does not end by itself, so the first instance is killed, then waited for
    // so that no zombie is left.
    kill(first, SIGKILL);
    Wait(first);
}

TEST_F(ConsoleProgram, CtrlCIsTheCloseButton) {
    StallThePackage();
    const std::string out = root + "/interrupted.txt";
    const pid_t pid = Start({"--console", "--yes", "--dir", root + "/Programs"}, {}, out);
    const bool downloading =
        support::Eventually([&] { return !sim.Requests("/arbelo/ArbeloPictureReader_setup.exe").empty(); });
    ASSERT_TRUE(downloading) << ReadFile(out);
    // The request seen above shows that the run has reached its download, so the signal does not
    // hit a program that is still starting. The code 1 expected below shows that the program
    // handled it: death by SIGINT would give 130.
    kill(pid, SIGINT);
    // Without a terminal nobody can answer the cancel question: Ctrl-C meant cancel.
    EXPECT_EQ(Wait(pid), 1);
    const std::string output = ReadFile(out);
    EXPECT_NE(output.find("Are you sure to cancel installation?"), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(Product()));
    EXPECT_FALSE(fs::exists(root + "/Programs/Corvalight")) << "a cancelled run takes back the folders it made";
    EXPECT_TRUE(fs::is_directory(root + "/Programs"));
}

// With a display the window opens; --yes makes it passive: it installs at
// once, and the product start closes it.
TEST_F(ConsoleProgram, PassiveWindowInstallsOnAVirtualDisplay) {
    if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    const std::string out = root + "/window.txt";
    const pid_t pid = Start({"--yes", "--dir", root + "/Programs"}, {"GDK_BACKEND=x11"}, out, {OI_WITH_XVFB});
    EXPECT_EQ(Wait(pid), 0) << ReadFile(out);
    EXPECT_TRUE(fs::exists(Product())) << ReadFile(out);
    EXPECT_EQ(ReadFile(out).find("=="), std::string::npos) << "no console views in window mode";
    EXPECT_NE(LogText().find("OnClose()"), std::string::npos);
}

TEST_F(ConsoleProgram, DebugMirrorsTheLog) {
    const Result r = Run({"debug"});
    // rfind with position 0 can match only at the very start, so this asks whether the output
    // begins with "test".
    EXPECT_EQ(r.output.rfind("test", 0), 0u) << r.output;
    EXPECT_NE(r.output.find(" Downloader version: "), std::string::npos) << r.output;
    const Result plain = Run({"--console"});
    EXPECT_EQ(plain.output.find(" Downloader version: "), std::string::npos) << "no log without debug";
}

TEST_F(ConsoleProgram, DoNotTrackSendsNothing) {
    const Result r = Run({"--console", "--yes", "--dir", root + "/Programs"}, {"DO_NOT_TRACK=1"});
    // Opting out must not cost the user the installation: the run still succeeds while both
    // collector paths stay empty.
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(sim.Requests("/g/collect").empty());
    EXPECT_TRUE(sim.Requests("/collector").empty());
    EXPECT_NE(LogText().find("DO_NOT_TRACK=1"), std::string::npos);
}

// --lang is checked against the language list by one rule in both modes: an
// unknown code is a usage error, told in one line before anything is shown.
TEST_F(ConsoleProgram, UnknownLanguageIsAUsageErrorWithOrWithoutADisplay) {
    const bool display = fs::exists("/usr/bin/Xvfb");
    for (const bool window : {false, true}) {
        SCOPED_TRACE(window ? "window" : "console");
        if (window && !display) {
            GTEST_LOG_(INFO) << "Xvfb is not installed: the window row is skipped";
            continue;
        }
        std::string errors;
        Result r;
        if (window) {
            r = RunWindow({"--yes", "--lang", "xx"}, errors);
        } else {
            const std::string err = root + "/console.err";
            r.exitCode = Wait(Start({"--console", "--yes", "--lang", "xx"}, {}, root + "/console.txt", {}, {}, err));
            r.output = ReadFile(root + "/console.txt");
            errors = ReadFile(err);
        }
        EXPECT_EQ(r.exitCode, 2) << r.output << errors;
        std::vector<std::string> told;
        std::istringstream lines(errors);
        for (std::string line; std::getline(lines, line);)
            if (line.find("--lang xx") != std::string::npos) told.push_back(line);
        ASSERT_EQ(told.size(), 1u) << errors;
        EXPECT_NE(told[0].find("en, ja, zh-cn"), std::string::npos) << "the offered codes\n" << told[0];
        EXPECT_EQ(r.output.find("=="), std::string::npos) << r.output;
        EXPECT_TRUE(sim.Requests("/arbelo/ArbeloPictureReader_setup.exe").empty());
    }
}

// The language of --lang is the one the run uses, with the window as in the
// console: the user's choice reaches the usage events of the installation.
TEST_F(ConsoleProgram, LanguageOfTheCommandLineIsUsedWithOrWithoutADisplay) {
    const bool display = fs::exists("/usr/bin/Xvfb");
    for (const bool window : {false, true}) {
        SCOPED_TRACE(window ? "window" : "console");
        if (window && !display) {
            GTEST_LOG_(INFO) << "Xvfb is not installed: the window row is skipped";
            continue;
        }
        sim.ClearRequests();
        fs::remove_all(root + "/Programs/Corvalight");
        std::string errors;
        const Result r = window ? RunWindow({"--yes", "--lang", "DE", "--dir", root + "/Programs"}, errors)
                                : Run({"--console", "--yes", "--lang", "de", "--dir", root + "/Programs"});
        EXPECT_EQ(r.exitCode, 0) << r.output << errors;
        EXPECT_TRUE(fs::exists(Product())) << r.output << errors;
        EXPECT_TRUE(CollectorGot("German")) << "the language chosen when the installation started";
        if (!window) {
            EXPECT_NE(r.output.find("== Installation abgeschlossen =="), std::string::npos) << r.output;
        }
    }
}

// A notice that comes while a question waits goes on a line of its own, and
// the question is asked again below it.
TEST_F(ConsoleProgram, NoticeWhileAskingKeepsTheQuestionOnTheScreen) {
    auto terminal = OnTerminal({"--console", "--dir", root + "/Programs"});
    ASSERT_TRUE(terminal->Started());
    ASSERT_TRUE(terminal->WaitForText("Install? [y/N]")) << terminal->Shown().Text();
    // This start is what brings up the notice: it finds the first instance waiting at its question
    // and ends with 4.
    const Result second = Run({"--console", "--yes"});
    EXPECT_EQ(second.exitCode, 4) << second.output;
    const std::string notice = "(Another start of this installer was asked to wait for this one.)";
    ASSERT_TRUE(terminal->WaitFor([&](const Screen& screen) {
        const auto lines = screen.Lines();
        const size_t at = LineWith(lines, notice);
        // Waits for the repeated question too, not just for the notice, since the two may arrive
        // in separate reads. Lines are right-trimmed, so a blank after the question does not
        // disturb the comparison.
        return at != std::string::npos && at + 1 < lines.size() && lines[at + 1] == "Install? [y/N]";
    })) << terminal->Shown().Text();
    const auto lines = terminal->Shown().Lines();
    const size_t at = LineWith(lines, notice);
    // LineWith also finds a notice in the middle of a line; comparing the whole line shows that
    // nothing stands before or after it.
    EXPECT_EQ(lines[at], notice) << "the notice starts its own line";
    ASSERT_GT(at, 0u);
    EXPECT_EQ(lines[at - 1], "Install? [y/N]") << "the question above it is untouched";
    terminal->Type("n\r");
    // A "no" typed at the question ends with 1, while a run that has no terminal to ask on ends
    // with 2.
    EXPECT_EQ(terminal->Wait(), 1) << terminal->Shown().Text();
    EXPECT_FALSE(fs::exists(Product()));
}

// Ctrl-C during the download asks whether to cancel; the download goes on
// meanwhile, but its progress line does not write over the question, and
// the views that follow print below it.
TEST_F(ConsoleProgram, CancelQuestionStaysOnTheScreenWhileTheDownloadGoesOn) {
    auto terminal = CancelDuringASlowDownload();
    ASSERT_NE(terminal, nullptr);
    const std::string choices = kCancelChoices;
    // The download ends while the question waits: verification (80%) and the
    // installation would move the progress line, and the finish view prints.
    ASSERT_TRUE(terminal->WaitForText("== ")) << terminal->Shown().Text();
    {
        const auto lines = terminal->Shown().Lines();
        const size_t asked = LineWith(lines, choices);
        ASSERT_NE(asked, std::string::npos) << "the question was written over\n" << terminal->Shown().Text();
        EXPECT_EQ(lines[asked], "  " + choices) << terminal->Shown().Text();
        for (size_t i = asked + 1; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].find('%'), std::string::npos) << "no progress while the question waits\n"
                                                             << terminal->Shown().Text();
        const size_t view = LineWith(lines, "== ");
        EXPECT_GT(view, asked);
        EXPECT_EQ(lines[view].rfind("== ", 0), 0u) << "the view starts its own line\n" << terminal->Shown().Text();
    }
    terminal->Type("1\r");
    EXPECT_EQ(terminal->Wait(), 0) << "the run goes on and ends as installed\n" << terminal->Shown().Text();
}

// The product starts itself once installed (NeedStart_flag), which ends the
// run: a cancel question still waiting has nothing left to cancel and keeps
// nobody waiting.
TEST_F(ConsoleProgram, TheProductsStartEndsTheRunThoughTheCancelQuestionWaits) {
    auto terminal = CancelDuringASlowDownload();
    ASSERT_NE(terminal, nullptr);
    EXPECT_EQ(terminal->Wait(), 0) << "nobody answers, and the run ends\n" << terminal->Shown().Text();
    EXPECT_TRUE(fs::exists(Product()));
}

// A failed installation takes back the folders it made for the product and
// leaves the ones that were there before.
TEST_F(ConsoleProgram, FailedInstallLeavesNoEmptyFolders) {
    Json::Value notFound = sim::FaultJson("/arbelo/ArbeloPictureReader_setup.exe", "status");
    notFound["status"] = 404;
    sim.Fault(notFound);
    const Result r = Run({"--console", "--yes", "--dir", root + "/Programs"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_TRUE(fs::is_directory(root + "/Programs")) << "there before the run";
    EXPECT_FALSE(fs::exists(root + "/Programs/Corvalight")) << r.output;
}

// A file that is only downloaded goes to the user's download folder (as
// `xdg-user-dir DOWNLOAD` names it) and is shown there in the file manager;
// the working folder keeps the log and nothing lands on a Desktop.
TEST_F(ConsoleProgram, DownloadOnlyFileLandsInTheDownloadFolderAndIsShown) {
    Json::Value info;
    info["Extra_download_url"] = std::string("{base}/arbelo/ArbeloPictureReader.apk");
    sim.Control("download_info", info);
    sim.AddRealFile("/arbelo/ArbeloPictureReader.apk", SAMPLE_PACKAGE_PATH);
    fs::create_directories(root + "/home/.config");
    std::ofstream(root + "/home/.config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n";
    // The file manager's bus interface, played by a stand-in that notes what it was asked.
    fs::create_directories(root + "/fakebin");
    std::ofstream(root + "/fakebin/gdbus") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> " << root << "/shown.txt\n";
    fs::permissions(root + "/fakebin/gdbus", fs::perms::owner_all);
    const Result r =
        Run({"--console", "--yes", "--dir", root + "/Programs"}, {"PATH=" + root + "/fakebin:/usr/bin:/bin"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Named after the embedded configuration's address, as every package is.
    std::vector<std::string> saved;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root + "/home/Incoming", ec)) saved.push_back(entry.path());
    ASSERT_EQ(saved.size(), 1u) << "the file alone, no log, task or record file beside it\n" << r.output;
    EXPECT_EQ(fs::path(saved[0]).filename(), "ArbeloPictureReader_setup_3.2.1.exe");
    EXPECT_EQ(fs::file_size(saved[0]), fs::file_size(SAMPLE_PACKAGE_PATH));
    EXPECT_NE(r.output.find("Saved as " + saved[0] + "\n"), std::string::npos) << r.output;
    EXPECT_NE(ReadFile(root + "/shown.txt").find("file://" + saved[0]), std::string::npos)
        << ReadFile(root + "/shown.txt");
    EXPECT_FALSE(fs::exists(root + "/home/Desktop"));
    EXPECT_FALSE(fs::exists(root + "/Programs/Corvalight")) << "nothing was installed there";
}

}  // namespace
