// The install subsystem's pieces through the OS fakes: folders, disk space,
// pending restarts, the command line, finding and starting the product.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>

#include <gtest/gtest.h>

#include "InstallTestHost.h"
#include "fakes/FakeDisks.h"
#include "fakes/FakeOs.h"
#include "fakes/FakeProcesses.h"
#include "install/InstallerRun.h"
#include "install/PreInstallCheck.h"
#include "install/SubPrograms.h"
#include "platform/Disks.h"
#include "platform/Registry.h"

#include "report/Events.h"

namespace codes = report::events::flow_errors;

namespace fs = std::filesystem;
using installtest::InstallTestHost;

namespace {

// A nullopt path leaves the host without a path edit box and gives the session no chosen path; any
// text goes through session.ChoosePath, as if the user had typed it. The work folder lies under
// the fake temporary folder.
std::unique_ptr<InstallTestHost> MakeHost(const fakes::FakeOs& os, const std::optional<std::string>& pathEdit) {
    auto host = std::make_unique<InstallTestHost>(
        os.folders.temp + "/Arbelo_setup",
        std::map<std::string, std::string>{{"Downloader_id", "301"},
                                           {"Software_name", "Arbelo Picture Reader"},
                                           {"Process_name", "ArbeloPictureReader"},
                                           {"Extra_download_url", "https://d.example/Arbelo_setup.exe"}});
    host->SetPathEdit(pathEdit);
    host->Config().Update([](ConfigureFields& f) {
        f.softwareName = "Arbelo Picture Reader";
        f.processName = "ArbeloPictureReader";
    });
    return host;
}

}  // namespace

TEST(InstallPathTest, ProductFolderIsAppendedUnlessPresent) {
    fakes::FakeOs os;
    struct Row {
        const char* edit;
        const char* folder;
    } rows[] = {
        {"/data/Apps", "/data/Apps/Arbelo Picture Reader"},
        {"\\data\\Apps", "/data/Apps/Arbelo Picture Reader"},                // Windows separators become "/"
        {"/data/Arbelo Picture Reader/x", "/data/Arbelo Picture Reader/x"},  // already named
        {"/data/Apps/", "/data/Apps//Arbelo Picture Reader"},                // as composed, a second separator
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.edit);
        auto host = MakeHost(os, r.edit);
        std::string out = "unchanged";
        install::GetInstallPath(host->session, out);
        EXPECT_EQ(out, r.folder);
    }
    auto host = MakeHost(os, std::nullopt);
    std::string out = "unchanged";
    install::GetInstallPath(host->session, out);
    EXPECT_EQ(out, "unchanged") << "no path edit box";
}

TEST(FreeSpaceTest, TemporaryAndInstallDrives) {
    fakes::FakeOs os;
    fakes::FakeDisks disks;
    const std::string data = os.root + "/data";
    struct Row {
        const char* name;
        uint64_t tempFree, dataFree;
        bool installOnTemp;
        int64_t size;
        int result;
    } rows[] = {
        {"plenty", 1000, 1000, false, 100, 1},
        {"size equal to the temporary space is short", 100, 1000, false, 100, -1},
        {"install drive needs twice", 1000, 200, false, 100, -2},
        {"just over twice", 1000, 201, false, 100, 1},
        {"same drive needs three times", 301, 301, true, 100, 1},
        {"same drive, three times is short", 1000, 300, true, 100, -2},
        {"size 0 is always enough", 0, 0, false, 0, 1},
        {"an unknown size (-1) is enough", 1000, 1000, false, -1, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.installOnTemp) {
            disks.SetDrives({{"/", r.dataFree, true, platform::kBusSata}});
        } else {
            disks.SetDrives(
                {{"/", r.tempFree, true, platform::kBusSata}, {data, r.dataFree, true, platform::kBusSata}});
        }
        auto host = MakeHost(os, data + "/Apps");
        uint64_t free = 0;
        EXPECT_EQ(install::EnoughFreeSpace(host->session, installtest::Usage(), true, r.size, free), r.result);
    }
}

TEST(FreeSpaceTest, MoveGoesToTheRoomiestFixedNonUsbDrive) {
    fakes::FakeOs os;
    fakes::FakeDisks disks;
    const std::string mnt = os.root + "/mnt";
    disks.SetDrives({{"/", 100, true, platform::kBusSata},
                     {mnt + "/usb", 9000, true, platform::kBusUsb},  // never chosen
                     {mnt + "/big", 5000, true, platform::kBusNvme},
                     {mnt + "/stick", 8000, false, platform::kBusUsb}});
    auto host = MakeHost(os, "/opt/Corvalight");
    EXPECT_EQ(install::MoveInstallPathToRoomiestDrive(host->session), 1);
    EXPECT_EQ(host->PathEditText(), mnt + "/big/opt/Corvalight");

    disks.SetDrives({{"/", 100, true, platform::kBusSata}});
    host->SetPathEdit("/opt/Corvalight");
    install::MoveInstallPathToRoomiestDrive(host->session);
    EXPECT_EQ(host->PathEditText(), "/opt/Corvalight") << "the only fixed drive stays";
}

// The roomiest drive takes the folder only where we can make and write it,
// and where it would be ours alone; otherwise the path stays as chosen.
TEST(FreeSpaceTest, MoveTakesOnlyAFolderWeCanMakeThere) {
    fakes::FakeOs os;
    fakes::FakeDisks disks;
    const std::string chosen = os.root + "/tiny/Apps/Corvalight";
    fs::create_directories(os.root + "/tiny");
    std::ofstream(os.root + "/a-file") << "not a folder";
    fs::create_directories(os.root + "/shared");
    fs::permissions(os.root + "/shared", fs::perms::all, fs::perm_options::replace);  // 0777, no sticky bit
    struct Row {
        const char* name;
        std::string mount;
    } rows[] = {
        {"the drive's root is a file: nothing can be made there", os.root + "/a-file"},
        {"others could change the folder there", os.root + "/shared"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        disks.SetDrives(
            {{os.root + "/tiny", 100, true, platform::kBusSata}, {r.mount, 5000, true, platform::kBusNvme}});
        auto host = MakeHost(os, chosen);
        install::MoveInstallPathToRoomiestDrive(host->session);
        EXPECT_EQ(host->PathEditText(), chosen);
        EXPECT_EQ(host->session.InstallFolder(), chosen + "/Arbelo Picture Reader");
    }
}

// The folder is decided from the user's path when the installation starts;
// a later change waits for the next start.
TEST(PreInstallCheckTest, TypedPathIsDecidedOnceAndReachesTheInstaller) {
    fakes::FakeOs os;
    const std::string typed = os.root + "/typed";
    auto host = MakeHost(os, os.folders.programFiles + "/Corvalight");
    // Replaces the path given to MakeHost before the check runs, so the decided folder can only
    // come from the typed text.
    host->SetPathEdit(typed);
    ASSERT_TRUE(install::PreInstallCheck(host->session, *host));
    EXPECT_EQ(host->session.DecidedFolder(), typed + "/Arbelo Picture Reader");
    host->SetPathEdit(os.root + "/later");
    // The edit box now says "/later", yet the command line must still carry the decided folder. In
    // args the value has no quotes, and a closing "/" follows the folder name.
    const auto args = install::BuildInstallCommandLine(host->session).args;
    EXPECT_NE(std::find(args.begin(), args.end(), "/DIR=" + typed + "/Arbelo Picture Reader/"), args.end());
    // The host's watcher would have overwritten this text if the session had moved the path, so
    // the unchanged box shows that no move took place.
    EXPECT_EQ(host->PathEditText(), os.root + "/later") << "the flow moved nothing";
}

TEST(PreInstallCheckTest, PendingRestartGivesANumberedFolderThatReachesTheInstaller) {
    fakes::FakeOs os;
    installtest::Usage().Clear();
    const std::string root = os.folders.programFiles + "/Corvalight";
    auto& reg = os.registry;
    ASSERT_TRUE(reg.CreateKey(platform::Hive::LocalMachine, platform::kSessionManagerKey));
    ASSERT_TRUE(reg.SetMultiString(
        platform::Hive::LocalMachine, platform::kSessionManagerKey, platform::kPendingRenameValue,
        {"\\??\\" + root + "/Arbelo Picture Reader/old.so", "", "\\??\\" + root + "/Arbelo Picture Reader 1/x", ""}));
    auto host = MakeHost(os, root);
    ASSERT_TRUE(install::PreInstallCheck(host->session, *host));
    EXPECT_TRUE(installtest::Usage().HasEvent("ProcessNeedRestartSign", ""));
    EXPECT_EQ(host->session.DecidedFolder(), root + "/Arbelo Picture Reader 2");
    std::string folder;
    install::GetInstallPath(host->session, folder);
    EXPECT_EQ(folder, root + "/Arbelo Picture Reader 2") << "the installer gets the numbered folder";
    EXPECT_TRUE(host->runningPageSelected);
    EXPECT_TRUE(install::IsPendingRestartPath(root + "/Arbelo Picture Reader"));
    EXPECT_FALSE(install::IsPendingRestartPath(root + "/Arbelo"));
}

TEST(PreInstallCheckTest, FolderThatCannotBeMadeIsRefused) {
    fakes::FakeOs os;
    installtest::Usage().Clear();
    std::ofstream(os.root + "/file") << "x";
    auto host = MakeHost(os, os.root + "/file/Apps");
    EXPECT_FALSE(install::PreInstallCheck(host->session, *host));
    EXPECT_EQ(host->messageBoxes, (std::vector<int>{install::MsgPathError}));
    EXPECT_TRUE(installtest::Usage().HasEvent("FlowError", codes::kInstallFolderFailed));
    EXPECT_FALSE(host->runningPageSelected);
}

TEST(PreInstallCheckTest, FolderOthersCanChangeIsRefused) {
    fakes::FakeOs os;
    const bool root = geteuid() == 0;
    // A folder another local user owns; only root can make one here.
    auto giveAway = [&](const std::string& folder) {
        fs::create_directories(folder);
        return root && chown(folder.c_str(), 65534, 65534) == 0;
    };
    struct Row {
        const char* what;
        std::string edit;
        std::function<bool()> plant;  // false: cannot be set up here
        bool usable;
    } rows[] = {
        {"a fresh folder of ours", os.root + "/mine/Apps", [] { return true; }, true},
        {"below a sticky folder open to all, as /tmp", os.root + "/tmp/Apps",
         [&] { return fs::create_directories(os.root + "/tmp") && chmod((os.root + "/tmp").c_str(), 01777) == 0; },
         true},
        {"open to the group", os.root + "/shared/Apps",  // nothing is made in it
         [&] { return fs::create_directories(os.root + "/shared") && chmod((os.root + "/shared").c_str(), 0775) == 0; },
         false},
        {"the product folder made by another user in /tmp", os.root + "/tmp2/Corvalight",
         [&] {
             fs::create_directories(os.root + "/tmp2");
             chmod((os.root + "/tmp2").c_str(), 01777);
             return giveAway(os.root + "/tmp2/Corvalight/Arbelo Picture Reader");
         },
         false},
        {"a link to another user's folder", os.root + "/link/Apps",
         [&] {
             fs::create_directory_symlink(os.root + "/theirs", os.root + "/link");
             return giveAway(os.root + "/theirs");
         },
         false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        if (!r.plant()) {
            std::cout << "[ SKIPPED  ] " << r.what << ": needs root\n";
            continue;
        }
        installtest::Usage().Clear();
        auto host = MakeHost(os, r.edit);
        EXPECT_EQ(install::PreInstallCheck(host->session, *host), r.usable);
        EXPECT_EQ(host->runningPageSelected, r.usable);
        if (!r.usable) {
            EXPECT_EQ(host->messageBoxes, (std::vector<int>{install::MsgPathError}));
            EXPECT_TRUE(installtest::Usage().HasEvent("FlowError", codes::kInstallFolderFailed));
        }
    }
}

TEST(PreInstallCheckTest, ShortDiskAfterTheMoveShowsTheSpaceBox) {
    fakes::FakeOs os;
    fakes::FakeDisks disks;
    installtest::Usage().Clear();
    disks.SetDrives({{"/", 1000, false, platform::kBusSata}, {os.root, 150, true, platform::kBusSata}});
    auto host = MakeHost(os, os.folders.programFiles);
    host->Config().SetState(CConfigure::kDownloadInfoPresent);
    host->Config().Update([](ConfigureFields& f) {
        f.loadSource = CConfigure::kLoadedFromXml;
        f.fileContentLength = 100;
    });
    EXPECT_FALSE(install::PreInstallCheck(host->session, *host));
    EXPECT_EQ(host->messageBoxes, (std::vector<int>{install::MsgNoEnoughSpace}));
    EXPECT_TRUE(installtest::Usage().HasEvent("NoEnoughSpace", "install_150"));
    EXPECT_EQ(host->PathEditText(), os.folders.programFiles) << "no roomier fixed drive than its own";
}

// The result reads opposite to the name: true means that no process with the product's exact name
// was found and the flow may go on. False comes with a box when the product runs, and without one
// when the process list cannot be read.
TEST(AppIsRunningTest, ExactNameMatchBlocks) {
    fakes::FakeOs os;
    fakes::FakeProcesses processes;
    auto host = MakeHost(os, "/opt");
    processes.snapshot = std::vector<platform::ProcessEntry>{{10, "bash"}, {11, "arbelopicturereader"}};
    EXPECT_TRUE(install::AppIsRunning(host->session, *host)) << "another letter case is another program";
    processes.snapshot->push_back({12, "ArbeloPictureReader"});
    EXPECT_FALSE(install::AppIsRunning(host->session, *host));
    EXPECT_EQ(host->messageBoxes, (std::vector<int>{install::MsgAppExist}));
    // An empty optional stands for a list that could not be read, unlike an empty list. The box
    // count stays at 1 from the step before, since the host only adds to it.
    processes.snapshot.reset();
    EXPECT_FALSE(install::AppIsRunning(host->session, *host)) << "an unreadable process list answers false";
    EXPECT_EQ(host->messageBoxes.size(), 1u) << "without a box";
}

TEST(CommandLineTest, MainAndSubProgramLines) {
    fakes::FakeOs os;
    auto host = MakeHost(os, "/opt/Corvalight");
    host->session.addTrackingQuery = true;
    struct Row {
        int language;
        int downloaderId;
        const char* code;
    } rows[] = {{0, 301, "en"}, {1, 301, "ja"}, {1, 117, "jp"}, {2, 301, "zhcn"}, {25, 301, "en"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.code);
        host->session.SetLanguage(r.language);
        host->Config().Update([&](ConfigureFields& f) { f.downloaderId = r.downloaderId; });
        const auto cmd = install::BuildInstallCommandLine(host->session);
        const std::string line = install::InstallerLogLine(cmd.args);
        const std::string prefix =
            " /VERYSILENT /SP- /NORESTART /DIR=\"/opt/Corvalight/Arbelo Picture Reader/\" /LANG=" +
            std::string(r.code) + " /LOG=\"" + os.folders.temp + "/Arbelo Picture Reader_Setup_";
        EXPECT_EQ(line.substr(0, prefix.size()), prefix);
        EXPECT_EQ(line.substr(line.size() - 19), ".log\" /sptrack null") << "fake program name has no '_'";
        EXPECT_EQ(cmd.languageCode, r.code);
        EXPECT_TRUE(cmd.tracking.empty());
    }
    const auto args = install::BuildInstallCommandLine(host->session).args;
    ASSERT_GE(args.size(), 4u);
    EXPECT_EQ(args[3], "/DIR=/opt/Corvalight/Arbelo Picture Reader/") << "the folder with blanks stays one argument";

    // A sub-program's: the log line is the arguments, quoted where a path or the name may hold blanks.
    using install::InstallerArguments;
    using install::InstallerLogLine;
    EXPECT_EQ(
        InstallerLogLine(InstallerArguments("/opt/P/S", "de", "/tmp/w/s.exe.install.log", "")),
        " /VERYSILENT /SP- /NORESTART /DIR=\"/opt/P/S\" /LANG=de /LOG=\"/tmp/w/s.exe.install.log\" /sptrack null");
    EXPECT_EQ(InstallerLogLine(InstallerArguments("/opt/P/S", "de", "/l", "a_b")),
              " /VERYSILENT /SP- /NORESTART /DIR=\"/opt/P/S\" /LANG=de /LOG=\"/l\" /sptrack \"a_b\"");
    EXPECT_EQ(
        InstallerArguments("/opt/P S", "de", "", "a_b"),
        (std::vector<std::string>{"/VERYSILENT", "/SP-", "/NORESTART", "/DIR=/opt/P S", "/LANG=de", "/sptrack", "a_b"}))
        << "no /LOG= without a log file; the name unquoted";
}

TEST(StartTargetsTest, ProductIsFoundDepthFirstAndStarted) {
    fakes::FakeOs os;
    auto host = MakeHost(os, os.folders.programFiles);
    const std::string folder = os.folders.programFiles + "/Arbelo Picture Reader";
    fs::create_directories(folder + "/lib/bin");
    std::ofstream(folder + "/lib/bin/ArbeloPictureReader") << "x";
    EXPECT_EQ(install::FindFileInFolder(folder, "ArbeloPictureReader"), folder + "/lib/bin/ArbeloPictureReader");
    EXPECT_EQ(install::FindFileInFolder(folder, "Missing"), "");
    EXPECT_EQ(install::FindFileInFolder(os.root + "/none", "x"), "");
    // Linked folders are not entered: a link to "." never ends the search,
    // and a link elsewhere does not lead out of the install folder.
    fs::create_directory_symlink(".", folder + "/lib/loop");
    fs::create_directories(os.root + "/outside");
    std::ofstream(os.root + "/outside/Elsewhere") << "x";
    fs::create_directory_symlink(os.root + "/outside", folder + "/outside");
    EXPECT_EQ(install::FindFileInFolder(folder, "Missing"), "");
    EXPECT_EQ(install::FindFileInFolder(folder, "Elsewhere"), "");
    std::string deep = folder;
    for (int i = 0; i < 20; ++i) deep += "/d";
    fs::create_directories(deep);
    std::ofstream(deep + "/Deep") << "x";
    EXPECT_EQ(install::FindFileInFolder(folder, "Deep"), "") << "the search depth is bounded";

    std::string sub;
    int number = -1;
    EXPECT_EQ(install::GetStartTargets(host->session, sub, number), "") << "no download information yet";
    host->Config().SetState(CConfigure::kDownloadInfoPresent);
    EXPECT_EQ(install::GetStartTargets(host->session, sub, number), folder + "/lib/bin/ArbeloPictureReader");
    EXPECT_EQ(sub, "");
    EXPECT_EQ(number, 0);

    fakes::FakeProcesses processes;
    installtest::Usage().Clear();
    EXPECT_EQ(install::StartTargetMainExe(installtest::Usage(), folder, "\"" + folder + "/missing\"", 0, "\"\""), -1);
    EXPECT_TRUE(installtest::Usage().HasEvent("StartWindowError", "2"));
    EXPECT_TRUE(processes.Detached().empty()) << "no file manager for a missing program";

    const std::string program = folder + "/lib/bin/ArbeloPictureReader";
    const std::string main = "\"" + program + "\"";
    EXPECT_EQ(install::StartTargetMainExe(installtest::Usage(), folder, main, 0, "\"\""), 0);
    ASSERT_EQ(processes.Detached().size(), 1u);
    EXPECT_TRUE(processes.Detached()[0].asInvokingUser) << "admin_flag 0 starts with the user's rights";
    EXPECT_EQ(processes.Detached()[0].file, program) << "started through the descriptor that was checked";
    EXPECT_TRUE(fs::status(program).permissions() == (fs::status(program).permissions() | fs::perms::owner_exec));

    EXPECT_EQ(install::StartTargetMainExe(installtest::Usage(), folder, main, 1, "\"\""), 0);
    ASSERT_EQ(processes.Detached().size(), 2u);
    EXPECT_FALSE(processes.Detached()[1].asInvokingUser);
    EXPECT_EQ(processes.Detached()[1].argv, std::vector<std::string>{program});
    EXPECT_EQ(processes.Detached()[1].workingFolder, folder + "/lib/bin");
    processes.detachedError = 13;
    EXPECT_EQ(install::StartTargetMainExe(installtest::Usage(), folder, main, 1, "\"\""), -1);
    EXPECT_TRUE(installtest::Usage().HasEvent("StartWindowError", "13"));
}

TEST(StartTargetsTest, OnlyARegularFileInsideTheInstallFolderStarts) {
    fakes::FakeOs os;
    fakes::FakeProcesses processes;
    const std::string folder = os.root + "/Corvalight/Arbelo Picture Reader";
    fs::create_directories(folder + "/bin");
    fs::create_directories(os.root + "/outside");
    std::ofstream(os.root + "/outside/tool") << "x";
    fs::permissions(os.root + "/outside/tool", fs::perms::owner_read | fs::perms::owner_write);
    std::ofstream(folder + "/bin/inner") << "x";
    fs::create_symlink(os.root + "/outside/tool", folder + "/bin/to-outside");
    fs::create_symlink("inner", folder + "/bin/to-inner");
    fs::create_directory_symlink(os.root + "/outside", folder + "/linked");
    struct Row {
        const char* what;
        std::string path;
        int adminFlag;
        std::string started;  // the file that runs, or empty when refused
    } rows[] = {
        {"a file outside named by \"..\"", folder + "/../../outside/tool", 0, ""},
        {"a link that leads outside", folder + "/bin/to-outside", 0, ""},
        {"a linked folder that leads outside", folder + "/linked/tool", 1, ""},
        {"a folder", folder + "/bin", 1, ""},
        {"the install folder itself", folder, 1, ""},
        {"a link that stays inside", folder + "/bin/to-inner", 0, folder + "/bin/inner"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        installtest::Usage().Clear();
        const size_t before = processes.Detached().size();
        const int result =
            install::StartTargetMainExe(installtest::Usage(), folder, "\"" + r.path + "\"", r.adminFlag, "\"\"");
        if (r.started.empty()) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(processes.Detached().size(), before);
            EXPECT_TRUE(installtest::Usage().HasEvent("StartWindowError", "13"));
        } else {
            EXPECT_EQ(result, 0);
            ASSERT_EQ(processes.Detached().size(), before + 1);
            EXPECT_EQ(processes.Detached().back().file, r.started);
        }
    }
    EXPECT_EQ(fs::status(os.root + "/outside/tool").permissions() & fs::perms::owner_exec, fs::perms::none)
        << "nothing outside is made executable";
}

TEST(StartTargetsTest, AQuoteInTheFolderKeepsTheProgramWhole) {
    fakes::FakeOs os;
    fakes::FakeProcesses processes;
    const std::string folder = os.root + "/Say \"cheese\" Apps/Arbelo Picture Reader";
    fs::create_directories(folder);
    std::ofstream(folder + "/ArbeloPictureReader") << "x";
    EXPECT_EQ(
        install::StartTargetMainExe(installtest::Usage(), folder, "\"" + folder + "/ArbeloPictureReader\"", 1, "\"\""),
        0);
    ASSERT_EQ(processes.Detached().size(), 1u);
    EXPECT_EQ(processes.Detached()[0].file, folder + "/ArbeloPictureReader");
}

TEST(StartTargetsTest, RunStartAppStartsAndCloses) {
    fakes::FakeOs os;
    fakes::FakeProcesses processes;
    installtest::Usage().Clear();
    auto host = MakeHost(os, os.folders.programFiles);
    host->Config().SetState(CConfigure::kDownloadInfoPresent);

    install::RunStartApp(host->session, *host);  // Gif_duration 0, nothing installed
    EXPECT_TRUE(host->session.productStartAttempted.load());
    EXPECT_TRUE(installtest::Usage().HasEvent("FlowError", codes::kProductStartFailed));
    EXPECT_EQ(host->messageBoxes, (std::vector<int>{install::MsgClickShortcutToLaunch}));
    EXPECT_EQ(host->closedWith, 0);

    host->Config().SetGifDuration(3000);
    install::RunStartApp(host->session, *host);
    ASSERT_TRUE(host->waitingWindow);
    EXPECT_TRUE(host->hidden);
    EXPECT_EQ(host->waitingWindow->gifDuration, 3000);
    EXPECT_EQ(host->waitingWindow->mainCommand, "\"\"") << "an unknown target becomes two quotes";
}
