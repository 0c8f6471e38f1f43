#include "platform/Processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "fakes/FakeOs.h"
#include "platform/Environment.h"
#include "platform/ProgramFile.h"

namespace {
namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so a missing output shows up as a failed
// comparison.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The temporary stream is closed before the mode is set, which matters for scripts: Linux refuses
// to run a file that is still open for writing. chmod is not cut down by the umask, so the mode is
// exactly the one asked for.
void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    ::chmod(path.c_str(), mode);
}

// A named pipe that children write to by its path (they inherit no
// descriptor of ours); Read(n) returns once n lines have come (or after 20 s).
// Any user may write to it, so a child that dropped to another user can too.
class Channel {
public:
    Channel() {
        char folder[] = "/tmp/oi-channel.XXXXXX";
        if (!::mkdtemp(folder)) throw std::runtime_error("mkdtemp");
        folder_ = folder;
        ::chmod(folder_.c_str(), 0755);
        path_ = folder_ + "/fifo";
        if (::mkfifo(path_.c_str(), 0666) != 0) throw std::runtime_error("mkfifo");
        ::chmod(path_.c_str(), 0666);
        // Read and write: no end of file between one writer and the next.
        fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }
    ~Channel() {
        if (fd_ >= 0) ::close(fd_);
        ::unlink(path_.c_str());
        ::rmdir(folder_.c_str());
    }
    const std::string& Path() const { return path_; }
    std::string Read(size_t lines) {
        std::string out;
        char buf[512];
        while (static_cast<size_t>(std::count(out.begin(), out.end(), '\n')) < lines) {
            struct pollfd p {
                fd_, POLLIN, 0
            };
            if (::poll(&p, 1, 20000) <= 0) break;
            ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }

private:
    std::string folder_, path_;
    int fd_ = -1;
};

class ProcessesTest : public ::testing::Test {
protected:
    // Must stay above processes: members are built in the order of declaration, and processes is
    // built from env.
    platform::LinuxEnvironment env;
    platform::LinuxProcesses processes{env};
    fakes::TempDir dir;
};

TEST_F(ProcessesTest, StartsWaitsAndReadsTheExitCode) {
    int error = -1;
    auto p = processes.StartArgs("sh", {"-c", "exit 3"}, "", &error);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_GT(p->Id(), 0);
    EXPECT_TRUE(p->Wait(30000));
    EXPECT_EQ(p->ExitCode(), 3);
    EXPECT_TRUE(p->Wait(0)) << "an ended process stays ended";

    auto killed = processes.StartArgs("sh", {"-c", "kill -9 $$"}, "", &error);
    ASSERT_NE(killed, nullptr);
    EXPECT_TRUE(killed->Wait(30000));
    EXPECT_EQ(killed->ExitCode(), 128 + SIGKILL);
}

TEST_F(ProcessesTest, TheChildSeesTheProgramAsItsNameAndRunsInTheWorkingFolder) {
    const std::string folder = dir.path() + "/work folder";
    fs::create_directories(folder);
    int error = 0;
    auto p = processes.StartArgs("/bin/sh", {"-c", "echo $0 > out.txt; pwd >> out.txt"}, folder, &error);
    ASSERT_NE(p, nullptr) << error;
    ASSERT_TRUE(p->Wait(30000));
    EXPECT_EQ(p->ExitCode(), 0);
    EXPECT_EQ(ReadFile(folder + "/out.txt"), "/bin/sh\n" + fs::canonical(folder).string() + "\n");
}

TEST_F(ProcessesTest, StartFailuresGiveTheSystemError) {
    struct Row {
        const char* what;
        std::string program;
        std::vector<std::string> args;
        std::string folder;
        int error;
    };
    const std::string text = dir.path() + "/notes.txt";
    WriteFile(text, "echo this must never run as a script\n", 0755);
    const Row rows[] = {
        {"missing program", dir.path() + "/missing", {}, "", ENOENT},
        {"missing program looked up in PATH", "no-such-program-here", {"x"}, "", ENOENT},
        {"no program", "", {}, "", ENOENT},
        {"missing working folder", "/bin/true", {}, dir.path() + "/nowhere", ENOENT},
        {"a file that is no program", text, {}, "", ENOEXEC},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        int error = 0;
        EXPECT_EQ(processes.StartArgs(row.program, row.args, row.folder, &error), nullptr);
        EXPECT_EQ(error, row.error);
    }
}

TEST_F(ProcessesTest, MarkExecutableLetsADownloadedProgramRun) {
    const std::string program = dir.path() + "/downloaded";
    fs::copy_file("/bin/true", program);
    ::chmod(program.c_str(), 0644);
    if (::geteuid() != 0) {
        int error = 0;
        EXPECT_EQ(processes.StartArgs(program, {}, "", &error), nullptr);
        EXPECT_EQ(error, EACCES);
    }
    EXPECT_TRUE(processes.MarkExecutable(program));
    EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none);
    auto p = processes.StartArgs(program, {}, "", nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->Wait(30000));
    EXPECT_EQ(p->ExitCode(), 0);

    EXPECT_FALSE(processes.MarkExecutable(dir.path())) << "a folder";
    EXPECT_FALSE(processes.MarkExecutable(dir.path() + "/missing"));
}

TEST_F(ProcessesTest, StepWaitTimesOutAfter242StepsAndLeavesTheProcessRunning) {
    auto p = processes.StartArgs("sleep", {"600"}, "", nullptr);
    ASSERT_NE(p, nullptr);
    auto r = platform::WaitInSteps(p.get(), 2);
    EXPECT_FALSE(r.finished);
    EXPECT_EQ(r.secondsWaited, 241);
    EXPECT_EQ(::kill(p->Id(), 0), 0) << "still running";
    EXPECT_FALSE(p->Wait(0));
    ::kill(p->Id(), SIGKILL);
    EXPECT_TRUE(p->Wait(30000));
}

TEST_F(ProcessesTest, StepWaitFinishesWithTheStepsWaited) {
    auto quick = processes.StartArgs("true", {}, "", nullptr);
    ASSERT_NE(quick, nullptr);
    auto r = platform::WaitInSteps(quick.get(), 30000);
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.secondsWaited, 0);

    // A process that needs several steps: the count is the steps that failed before.
    auto slow = processes.StartArgs("sleep", {"0.3"}, "", nullptr);
    ASSERT_NE(slow, nullptr);
    r = platform::WaitInSteps(slow.get(), 20);
    EXPECT_TRUE(r.finished);
    EXPECT_GT(r.secondsWaited, 0);
    EXPECT_LE(r.secondsWaited, 241);

    // Without a process every step fails at once.
    r = platform::WaitInSteps(nullptr, 60000);
    EXPECT_FALSE(r.finished);
    EXPECT_EQ(r.secondsWaited, 241);
}

TEST_F(ProcessesTest, DroppingTheHandleLeavesTheProcessRunning) {
    int pid = 0;
    {
        auto p = processes.StartArgs("sleep", {"600"}, "", nullptr);
        ASSERT_NE(p, nullptr);
        pid = p->Id();
    }
    EXPECT_EQ(::kill(pid, 0), 0);
    ::kill(pid, SIGKILL);
}

TEST_F(ProcessesTest, SnapshotFindsARunningProgramByItsBaseName) {
    // Not the product's name: a run of the program elsewhere on the machine
    // would find it running and refuse to install.
    const std::string program = dir.path() + "/SnapshotProbe" + std::to_string(::getpid());
    fs::copy_file(SAMPLE_PRODUCT_EXE_PATH, program);
    const std::string gone = dir.path() + "/Gone Reader";
    fs::copy_file(SAMPLE_PRODUCT_EXE_PATH, gone);
    auto running = processes.StartArgs(program, {"--stay-ms", "600000"}, "", nullptr);
    auto deleted = processes.StartArgs(gone, {"--stay-ms", "600000"}, "", nullptr);
    ASSERT_NE(running, nullptr);
    ASSERT_NE(deleted, nullptr);
    fs::remove(gone);

    auto snapshot = processes.Snapshot();
    ASSERT_TRUE(snapshot.has_value());
    auto nameOf = [&](int pid) {
        for (const auto& e : *snapshot)
            if (e.pid == pid) return e.name;
        return std::string("(absent)");
    };
    EXPECT_EQ(nameOf(running->Id()), "SnapshotProbe" + std::to_string(::getpid()));
    EXPECT_EQ(nameOf(deleted->Id()), "Gone Reader") << "a deleted program keeps its name";
    EXPECT_EQ(nameOf(::getpid()), "install_os_tests");
    ::kill(running->Id(), SIGKILL);
    ::kill(deleted->Id(), SIGKILL);
    running->Wait(30000);
    deleted->Wait(30000);
}

TEST_F(ProcessesTest, SnapshotNamesOnlyTheDescendantsOfTheAncestorItIsGiven) {
    // A child that starts a grandchild, and a second child beside it.
    const std::string program = dir.path() + "/ScopeProbe" + std::to_string(::getpid());
    fs::copy_file(SAMPLE_PRODUCT_EXE_PATH, program);
    Channel channel;
    auto parent = processes.StartArgs(
        "/bin/sh", {"-c", "'" + program + "' --stay-ms 600000 & echo $! >> " + channel.Path() + "; wait"}, "", nullptr);
    auto beside = processes.StartArgs(program, {"--stay-ms", "600000"}, "", nullptr);
    ASSERT_NE(parent, nullptr);
    ASSERT_NE(beside, nullptr);
    const int grandchild = std::stoi(channel.Read(1));

    auto pidsIn = [&](const std::string& ancestor) {
        fakes::FakeEnvironment scoped;
        scoped.Set("OI_PROCESS_ANCESTOR", ancestor);
        std::set<int> pids;
        const auto snapshot = platform::LinuxProcesses(scoped).Snapshot();
        for (const auto& e : snapshot.value_or(std::vector<platform::ProcessEntry>{})) pids.insert(e.pid);
        return pids;
    };
    const std::set<int> ofParent = pidsIn(std::to_string(parent->Id()));
    EXPECT_EQ(ofParent, std::set<int>{grandchild}) << "the grandchild only: not the ancestor, not its sibling";
    const std::set<int> ofUs = pidsIn(std::to_string(::getpid()));
    EXPECT_TRUE(ofUs.count(grandchild) && ofUs.count(beside->Id()) && ofUs.count(parent->Id()));
    EXPECT_FALSE(ofUs.count(::getpid()));
    EXPECT_GT(pidsIn("").size(), ofUs.size()) << "unset: the whole machine";

    ::kill(grandchild, SIGKILL);
    ::kill(beside->Id(), SIGKILL);
    parent->Wait(30000);
    beside->Wait(30000);
}

TEST_F(ProcessesTest, SnapshotFallsBackToTheCommandLine) {
    const std::string proc = dir.path() + "/proc";
    fs::create_directories(proc + "/123");
    fs::create_directories(proc + "/124");  // a kernel thread: no program, empty command line
    fs::create_directories(proc + "/self");
    // The length is given because the text contains zero bytes, and a plain literal would end at
    // the first: 16 characters, a zero, "-f" and a zero make 20. The folder has no program link,
    // so the name has to come from this file.
    WriteFile(proc + "/123/cmdline", std::string("/usr/sbin/daemon\0-f\0", 20));
    WriteFile(proc + "/124/cmdline", "");
    platform::LinuxProcesses fakeProc(env, {}, proc);
    auto snapshot = fakeProc.Snapshot();
    ASSERT_TRUE(snapshot.has_value());
    // "self" is not a number and 124 yields no name, which leaves just 123.
    ASSERT_EQ(snapshot->size(), 1u);
    EXPECT_EQ((*snapshot)[0].pid, 123);
    EXPECT_EQ((*snapshot)[0].name, "daemon");

    platform::LinuxProcesses noProc(env, {}, dir.path() + "/missing");
    // An unreadable process folder gives no list at all, which callers can tell from a list
    // without entries.
    EXPECT_FALSE(noProc.Snapshot().has_value());
}

TEST(ExecutableBaseNameTest, FromTheLinkElseTheCommandLine) {
    struct Row {
        std::string link, cmdline, name;
    };
    // The link wins when both are present. From the command line just the text up to the first
    // zero byte counts, so "/usr/lib/sys" gives "sys" and the flag plays no part; "-bash" has no
    // slash and stays whole.
    const Row rows[] = {
        {"/usr/bin/foo", "", "foo"},
        {"/opt/a b/Reader (deleted)", "", "Reader"},
        {"/usr/bin/foo", std::string("/other\0", 7), "foo"},
        {"", std::string("/usr/lib/sys\0--flag\0", 20), "sys"},
        {"", std::string("-bash\0", 6), "-bash"},
        {"", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.link + "|" + row.cmdline);
        EXPECT_EQ(platform::ExecutableBaseName(row.link, row.cmdline), row.name);
    }
}

TEST_F(ProcessesTest, DetachedStartRunsInItsOwnSession) {
    Channel channel;
    const std::string folder = dir.path() + "/detached";
    fs::create_directories(folder);
    // Field 6 of /proc/<pid>/stat is the session. Cutting at blanks works because the name in
    // field 2, "(sh)", contains none.
    const std::string script = "echo $$ $(cut -d' ' -f6 /proc/$$/stat) $(id -u) $(pwd) >> " + channel.Path();
    int error = 0;
    ASSERT_TRUE(processes.StartDetached({"sh", "-c", script}, folder, true, &error)) << error;
    std::stringstream ss(channel.Read(1));
    int pid = 0, session = 0;
    unsigned uid = 0;
    std::string cwd;
    ss >> pid >> session >> uid >> cwd;
    EXPECT_GT(pid, 0);
    EXPECT_NE(session, ::getsid(0)) << "runs in a session of its own";
    // If the line could not be read, session would still be 0 and would pass the check above,
    // since 0 is not our session either.
    EXPECT_NE(session, 0);
    EXPECT_EQ(uid, ::geteuid()) << "nobody to drop to";
    EXPECT_EQ(cwd, fs::canonical(folder).string());

    // Although the child is detached, a missing program or folder still reaches the caller as
    // false with the system error.
    EXPECT_FALSE(processes.StartDetached({"no-such-program-here"}, "", false, &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(processes.StartDetached({"true"}, dir.path() + "/nowhere", false, &error));
    EXPECT_EQ(error, ENOENT);
}

TEST_F(ProcessesTest, DetachedStartAsRootDropsToTheInvokingUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    struct Row {
        const char* variable;
        bool asUser;
        unsigned uid;
    };
    const Row rows[] = {
        {"SUDO_UID", true, 65534},
        {"PKEXEC_UID", true, 65534},
        {"SUDO_UID", false, 0},  // keeps our rights when not asked to drop them
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.variable) + (row.asUser ? " as user" : " as root"));
        fakes::FakeEnvironment fakeEnv;
        fakeEnv.Set(row.variable, "65534");
        // The program is given as "sh" without a folder, so the fake environment needs a PATH to
        // find it in.
        fakeEnv.Set("PATH", "/usr/bin:/bin");
        platform::LinuxProcesses asRoot(fakeEnv);
        Channel channel;
        const std::string script = "echo $(id -u) $(id -g) >> " + channel.Path();
        // "/" is a working folder that the other user can enter too.
        ASSERT_TRUE(asRoot.StartDetached({"sh", "-c", script}, "/", row.asUser, nullptr));
        std::stringstream ss(channel.Read(1));
        // 99 is neither of the expected users, so a child that reports nothing is not mistaken for
        // root, whose number is 0.
        unsigned uid = 99, gid = 99;
        ss >> uid >> gid;
        EXPECT_EQ(uid, row.uid);
        if (row.asUser) {
            // The user's group number differs between systems, so the check is just that it is no
            // longer root's.
            EXPECT_NE(gid, 0u) << "the group is dropped too";
        }
    }
}

TEST_F(ProcessesTest, DesktopActionsUseTheDesktopTools) {
    Channel channel;
    // Despite its name this is the pipe's path, which the scripts below append to.
    const std::string fd = channel.Path();
    const std::string tools = dir.path() + "/tools";
    fs::create_directories(tools);
    WriteFile(tools + "/xdg-open", "#!/bin/sh\necho \"xdg-open $*\" >> " + fd + "\n", 0755);
    WriteFile(tools + "/gdbus-ok", "#!/bin/sh\necho \"gdbus $*\" >> " + fd + "\n", 0755);
    WriteFile(tools + "/gdbus-fails", "#!/bin/sh\necho \"gdbus failed\" >> " + fd + "\nexit 1\n", 0755);
    WriteFile(tools + "/dbus-send-fails", "#!/bin/sh\necho \"dbus-send failed\" >> " + fd + "\nexit 1\n", 0755);

    // The tools are given in the order opener, gdbus, dbus-send. Here gdbus succeeds, so dbus-send
    // is not needed.
    platform::LinuxProcesses viaGdbus(env, {tools + "/xdg-open", tools + "/gdbus-ok", tools + "/dbus-send-fails"});
    EXPECT_TRUE(viaGdbus.ShowInFileManager("/tmp/a b,c/x.txt"));
    // Both bus tools fail here, so the file's folder is opened instead: "/tmp/a b" for "/tmp/a
    // b/x.txt".
    platform::LinuxProcesses viaFolder(env, {tools + "/xdg-open", tools + "/gdbus-fails", tools + "/dbus-send-fails"});
    EXPECT_TRUE(viaFolder.ShowInFileManager("/tmp/a b/x.txt"));
    int error = 0;
    // Only web addresses: a file, a share or a custom scheme's handler would
    // run what an answer names.
    for (const char* refused : {"file:///etc/passwd", "smb://host/share", "evil-scheme:x", "/tmp", "-e"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(viaFolder.ShellOpen(refused, &error));
        EXPECT_EQ(error, EINVAL);
    }
    EXPECT_TRUE(viaFolder.ShellOpen("https://www.corvalight.com/arbelo/thanks.html", &error));
    EXPECT_EQ(error, 0);

    // Five lines are due: one from the gdbus that works, two from the failing bus tools, then the
    // opener for the folder and for the web address. The refused addresses add none.
    const std::string said = channel.Read(5);
    // The blank in the path becomes %20 and the comma %2C, so the comma cannot be taken for a
    // separator in a list of addresses. The blank before the line end comes from "$*" joining an
    // empty last argument.
    EXPECT_NE(said.find("gdbus call --session --dest org.freedesktop.FileManager1 --object-path "
                        "/org/freedesktop/FileManager1 --method org.freedesktop.FileManager1.ShowItems "
                        "['file:///tmp/a%20b%2Cc/x.txt'] \n"),
              std::string::npos)
        << said;
    // The two lines stand directly together: dbus-send is tried after gdbus has failed.
    EXPECT_NE(said.find("gdbus failed\ndbus-send failed\n"), std::string::npos) << said;
    EXPECT_NE(said.find("xdg-open /tmp/a b\n"), std::string::npos) << said;
    EXPECT_NE(said.find("xdg-open https://www.corvalight.com/arbelo/thanks.html\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("xdg-open file:"), std::string::npos) << said;
    EXPECT_EQ(said.find("xdg-open -e"), std::string::npos) << said;

    platform::LinuxProcesses noOpener(env, {dir.path() + "/no-xdg-open"});
    // An http address passes the address check, so ENOENT here means the missing opener and not a
    // refusal, which would be EINVAL.
    EXPECT_FALSE(noOpener.ShellOpen("http://127.0.0.1/", &error));
    EXPECT_EQ(error, ENOENT);
}

// A descriptor of ours without close-on-exec (as a library may leave one,
// the log's stream among them) reaches no child, however it is started.
TEST_F(ProcessesTest, ChildrenGetOnlyTheStandardDescriptors) {
    const std::string marker = dir.path() + "/our-secret-descriptor";
    WriteFile(marker, "x");
    const int leaky = ::open(marker.c_str(), O_RDONLY);  // no O_CLOEXEC, on purpose
    ASSERT_GE(leaky, 3);
    Channel channel;
    // The shell lists its own descriptors: what it was started with.
    const std::string list = "ls -l /proc/$$/fd/ >> " + channel.Path() + "; echo end >> " + channel.Path();
    std::string sh = fs::canonical("/bin/sh").string();
    std::string why;
    const platform::ProgramFile program = platform::ProgramFile::OpenInside(fs::path(sh).parent_path(), sh, why);
    ASSERT_TRUE(program.IsOpen()) << why;
    struct Row {
        const char* how;
        std::function<bool()> start;
    } rows[] = {
        {"posix_spawn",
         [&] {
             return processes.StartArgs("sh", {"-c", list}, "", nullptr) != nullptr;
         }},
        {"fork, detached",
         [&] {
             return processes.StartDetached({"sh", "-c", list}, "", false, nullptr);
         }},
        {"fork, by descriptor",
         [&] {
             return processes.StartDetachedFile(program.Fd(), program.Path(), {"sh", "-c", list}, "/", false, nullptr);
         }},
        {"helper command",
         [&] {
             return platform::RunCommand(env, {"sh", "-c", list}, 30000).exitCode == 0;
         }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.how);
        ASSERT_TRUE(r.start());
        std::string said = channel.Read(1);
        while (said.find("end\n") == std::string::npos) {
            const std::string more = channel.Read(1);
            if (more.empty()) break;
            said += more;
        }
        EXPECT_NE(said.find(" 0 -> "), std::string::npos) << said;
        EXPECT_EQ(said.find(marker), std::string::npos) << said;
        EXPECT_EQ(said.find(" 3 -> "), std::string::npos) << said;
    }
    ::close(leaky);
}

// The checked program is swapped for another file after it was opened:
// the path no longer names the checked file, and nothing runs.
TEST_F(ProcessesTest, StartByDescriptorRefusesAFileSwappedAfterTheCheck) {
    const std::string folder = fs::canonical(dir.path()).string() + "/product";
    fs::create_directories(folder);
    Channel channel;
    WriteFile(folder + "/program", "#!/bin/sh\necho checked >> " + channel.Path() + "\n", 0755);
    std::string why;
    const platform::ProgramFile program = platform::ProgramFile::OpenInside(folder, folder + "/program", why);
    ASSERT_TRUE(program.IsOpen()) << why;
    fs::remove(folder + "/program");
    WriteFile(folder + "/program", "#!/bin/sh\necho swapped >> " + channel.Path() + "\n", 0755);

    int error = 0;
    EXPECT_FALSE(processes.StartDetachedFile(program.Fd(), program.Path(), {program.Path()}, folder, false, &error));
    EXPECT_EQ(error, ESTALE);
    // A link put where the checked file was is refused as well.
    fs::remove(folder + "/program");
    fs::create_symlink("/bin/true", folder + "/program");
    EXPECT_FALSE(processes.StartDetachedFile(program.Fd(), program.Path(), {program.Path()}, folder, false, &error));
    EXPECT_EQ(error, ESTALE);
}

// A product starts whatever its main program is: a compiled program, a shell
// launcher or an interpreter's script. Each finds the data file beside it
// through its own path ($0, argv[0]) and runs in the folder it was given.
TEST_F(ProcessesTest, StartByDescriptorRunsProgramsAndScriptsByTheirPath) {
    const std::string folder = fs::canonical(dir.path()).string() + "/product";
    fs::create_directories(folder + "/bin");
    WriteFile(folder + "/bin/data.txt", "beside\n");
    Channel channel;
    const std::string out = channel.Path();
    struct Row {
        const char* kind;
        std::string name, text;
    } rows[] = {
        {"shell launcher", "launch.sh",
         "#!/bin/sh\nhere=$(dirname \"$0\")\necho \"$0 $(pwd) $(cat \"$here/data.txt\")\" >> " + out + "\n"},
        {"env python3", "launch.py",
         "#!/usr/bin/env python3\nimport os, sys\nhere = os.path.dirname(sys.argv[0])\n"
         "line = sys.argv[0] + ' ' + os.getcwd() + ' ' + open(os.path.join(here, 'data.txt')).read()\n"
         "open('" +
             out + "', 'a').write(line)\n"},
        {"compiled program", "sh", ""},  // the shell itself, copied in: argv[0] is what it sees as $0
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.kind);
        if (std::string(r.kind) == "env python3" && !fs::exists("/usr/bin/python3")) {
            GTEST_LOG_(INFO) << "python3 is not installed: the python row is skipped";
            continue;
        }
        const std::string path = folder + "/bin/" + r.name;
        if (r.text.empty()) fs::copy_file(fs::canonical("/bin/sh"), path);
        else WriteFile(path, r.text, 0644);  // not yet executable, as a package may leave it
        std::string why;
        const platform::ProgramFile program = platform::ProgramFile::OpenInside(folder, path, why);
        ASSERT_TRUE(program.IsOpen()) << why;
        ASSERT_TRUE(program.MarkExecutable());
        std::vector<std::string> argv = {program.Path()};
        if (r.text.empty()) {
            argv.push_back("-c");
            argv.push_back("echo \"$0 $(pwd) $(cat \"$(dirname \"$0\")/data.txt\")\" >> " + out);
        }
        int error = 0;
        ASSERT_TRUE(processes.StartDetachedFile(program.Fd(), program.Path(), argv, folder, false, &error)) << error;
        EXPECT_EQ(channel.Read(1), path + " " + folder + " beside\n");
    }
}

TEST(RunCommandTest, CapturesOutputAndExitCode) {
    platform::LinuxEnvironment env;
    // Standard output and standard error end up in one text, in the order written.
    auto r = platform::RunCommand(env, {"sh", "-c", "echo out; echo err >&2; exit 4"}, 30000);
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.output, "out\nerr\n");

    auto slow = platform::RunCommand(env, {"sleep", "600"}, 50);
    EXPECT_TRUE(slow.timedOut);
    // The helper is killed when its 50 ms are over, and the exit code says so in the same way as
    // for started processes: 137.
    EXPECT_EQ(slow.exitCode, 128 + SIGKILL);

    auto missing = platform::RunCommand(env, {"no-such-program-here"}, 1000);
    // A command that cannot be found is told apart from one that ran and failed: it was not
    // started, and the error gives the reason.
    EXPECT_FALSE(missing.started);
    EXPECT_EQ(missing.error, ENOENT);
}

}  // namespace
