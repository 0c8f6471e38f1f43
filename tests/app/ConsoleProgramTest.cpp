// The real program as a user starts it in a terminal-less console: a copy of
// the executable with its test settings file, private homes, the simulator.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "fakes/FakeOs.h"
#include "support/Eventually.h"
#include "support/SimServer.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Result {
    int exitCode = -1;
    std::string output;
};

class ConsoleProgram : public ::testing::Test {
protected:
    void SetUp() override {
        root = dir.path();
        for (const char* sub : {"bin", "home", "cache", "state", "run", "tmp", "Programs"})
            fs::create_directories(root + "/" + sub);
        fs::permissions(root + "/run", fs::perms::owner_all, fs::perm_options::replace);
        fs::permissions(root + "/cache", fs::perms::owner_all, fs::perm_options::replace);
        fs::copy_file(ONLINE_INSTALLER_PATH, root + "/bin/online-installer");
        sim::ServeSamplePackage(sim, SAMPLE_PACKAGE_PATH);
        std::ofstream(root + "/bin/qv_downloader.cfg") << sim::ProgramSettingsFor(sim, "", SAMPLE_PACKAGE_CA_FILE);
        fs::permissions(root + "/bin/qv_downloader.cfg", fs::perms::owner_read | fs::perms::owner_write |
                                                             fs::perms::group_read | fs::perms::others_read);
    }

    std::vector<std::string> Environment(const std::vector<std::string>& extra) const {
        std::vector<std::string> env = {"HOME=" + root + "/home",         "XDG_CACHE_HOME=" + root + "/cache",
                                        "XDG_STATE_HOME=" + root + "/state", "XDG_RUNTIME_DIR=" + root + "/run",
                                        "TMPDIR=" + root + "/tmp",       "PATH=/usr/bin:/bin",
                                        "LANG=C.UTF-8"};
        env.insert(env.end(), extra.begin(), extra.end());
        return env;
    }

    // Starts the program with standard input from /dev/null and its output in a file.
    pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
                const std::string& outputFile, const std::vector<std::string>& launcher = {},
                const std::string& workingFolder = {}) {
        std::vector<std::string> argv = launcher;
        argv.push_back(root + "/bin/online-installer");
        argv.insert(argv.end(), args.begin(), args.end());
        const auto env = Environment(extraEnv);
        std::vector<char*> cargv, cenv;
        for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
        for (const auto& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
        cargv.push_back(nullptr);
        cenv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
        pid_t pid = -1;
        posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, cargv.data(), cenv.data());
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    static int Wait(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    Result Run(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {},
               const std::string& workingFolder = {}) {
        const std::string out = root + "/output-" + std::to_string(++runs) + ".txt";
        Result r;
        r.exitCode = Wait(Start(args, extraEnv, out, {}, workingFolder));
        r.output = ReadFile(out);
        return r;
    }

    // The newest log of the program: in the private cache folder (the
    // machine's one for root).
    std::string LogText() const {
        const std::string cache = geteuid() == 0 ? "/var/cache/online-installer" : root + "/cache/online-installer";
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
        ForgetCachedPackage();
    }

    // As root every run shares the machine's cache folder, where an earlier
    // run (the demo, an installing test) may have left the whole package:
    // the next run would install from it without downloading.
    static void ForgetCachedPackage() {
        if (geteuid() != 0) return;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator("/var/cache/online-installer/ArbeloPictureReader_setup", ec)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("ArbeloPictureReader_setup_", 0) == 0 && name.find(".exe") != std::string::npos)
                fs::remove(entry.path(), ec);
        }
    }

    std::string Product() const { return root + "/Programs/Corvalight/Arbelo Picture Reader/ArbeloPictureReader"; }

    fakes::TempDir dir;
    std::string root;
    sim::SimServer sim;
    int runs = 0;
};

TEST_F(ConsoleProgram, InstallsTheSampleProductInTheUsersLanguage) {
    const Result r = Run({"--console", "--yes", "--dir", root + "/Programs"}, {"LANGUAGE=de"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("== Installation abgeschlossen =="), std::string::npos) << r.output;
    EXPECT_TRUE(fs::exists(Product()));
    // The reporter drained before the last shut-down line: the close event,
    // queued by the window's close, reached the collector.
    EXPECT_TRUE(CollectorGot("Close"));
    const std::string log = LogText();
    const size_t e1 = log.find(" Wait exit 1"), e2 = log.find(" Wait exit 2"), e3 = log.find(" Wait exit 3");
    ASSERT_NE(e3, std::string::npos) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
    EXPECT_LT(e1, e2);
    EXPECT_LT(e2, e3);
}

TEST_F(ConsoleProgram, RelativeFolderIsTheOneBesideTheStart) {
    ForgetCachedPackage();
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
    fs::permissions(root + "/shared", fs::perms::all, fs::perm_options::replace);  // 0777, no sticky bit
    const Result r = Run({"--console", "--yes", "--dir", root + "/shared"});
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("Install folder refused: " + root + "/shared is writable by group or others\n"),
              std::string::npos)
        << r.output;
    EXPECT_FALSE(fs::exists(root + "/shared/Corvalight"));
    EXPECT_TRUE(sim.Requests("/arbelo/ArbeloPictureReader_setup.exe").empty());
}

TEST_F(ConsoleProgram, ServerTextsCannotDriveTheTerminal) {
    Json::Value info;
    const std::string hostile = "{base}/missing\x1b]0;owned\x07\x1b[2J\xc2\x9b" "31m.exe";
    info["Download_url"] = hostile;
    info["Extra_download_url"] = hostile;
    sim.Control("download_info", info);
    ForgetCachedPackage();
    const Result r = Run({"--console", "--yes", "--dir", root + "/Programs"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("/missing]0;owned[2J"), std::string::npos) << "the address is printed, tamed\n"
                                                                        << r.output;
    for (const char c : {'\x1b', '\x07', '\r'}) EXPECT_EQ(r.output.find(c), std::string::npos) << int(c);
    EXPECT_EQ(r.output.find("\xc2\x9b"), std::string::npos);
}

TEST_F(ConsoleProgram, WithoutConsentNothingIsInstalled) {
    const Result r = Run({"--console", "--dir", root + "/Programs"});
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("--yes"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(Product()));
}

TEST_F(ConsoleProgram, UsageErrors) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--frobnicate"},
                                                 std::vector<std::string>{"--lang"},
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
    EXPECT_TRUE(CollectorGot("CountryStartupForbided"));
    EXPECT_TRUE(sim.Requests("/queryDownloaderV2").empty()) << "no query for a blocked region";
}

TEST_F(ConsoleProgram, SecondInstanceEndsWithFour) {
    StallThePackage();
    const pid_t first = Start({"--console", "--yes", "--dir", root + "/Programs"}, {}, root + "/first.txt");
    // The first instance is downloading (and stalled) once the package host sees it.
    const bool downloading =
        support::Eventually([&] { return !sim.Requests("/arbelo/ArbeloPictureReader_setup.exe").empty(); });
    ASSERT_TRUE(downloading) << ReadFile(root + "/first.txt");
    const Result second = Run({"--console", "--yes"});
    EXPECT_EQ(second.exitCode, 4) << second.output;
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
    kill(pid, SIGINT);
    // Without a terminal nobody can answer the cancel question: Ctrl-C meant cancel.
    EXPECT_EQ(Wait(pid), 1);
    const std::string output = ReadFile(out);
    EXPECT_NE(output.find("Are you sure to cancel installation?"), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(Product()));
}

// With a display the window opens; --yes makes it passive: it installs at
// once, and the product start closes it.
TEST_F(ConsoleProgram, PassiveWindowInstallsOnAVirtualDisplay) {
    if (!fs::exists("/usr/bin/xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
    const std::string out = root + "/window.txt";
    const pid_t pid = Start({"--yes", "--dir", root + "/Programs"}, {"GDK_BACKEND=x11"}, out, {"/usr/bin/xvfb-run", "-a"});
    EXPECT_EQ(Wait(pid), 0) << ReadFile(out);
    EXPECT_TRUE(fs::exists(Product())) << ReadFile(out);
    EXPECT_EQ(ReadFile(out).find("=="), std::string::npos) << "no console views in window mode";
    EXPECT_NE(LogText().find("OnClose()"), std::string::npos);
}

TEST_F(ConsoleProgram, DebugMirrorsTheLog) {
    const Result r = Run({"debug"});
    EXPECT_EQ(r.output.rfind("test", 0), 0u) << r.output;
    EXPECT_NE(r.output.find(" Downloader version: "), std::string::npos) << r.output;
    const Result plain = Run({"--console"});
    EXPECT_EQ(plain.output.find(" Downloader version: "), std::string::npos) << "no log without debug";
}

TEST_F(ConsoleProgram, DoNotTrackSendsNothing) {
    const Result r = Run({"--console", "--yes", "--dir", root + "/Programs"}, {"DO_NOT_TRACK=1"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(sim.Requests("/g/collect").empty());
    EXPECT_TRUE(sim.Requests("/collector").empty());
    EXPECT_NE(LogText().find("DO_NOT_TRACK=1"), std::string::npos);
}

}  // namespace
