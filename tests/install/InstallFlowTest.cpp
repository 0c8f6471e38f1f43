// The install thread end to end: the simulator plays the update server and
// the package host, the sample product is the package, the installer runs
// for real into a temporary folder.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "InstallTestHost.h"
#include "config/TestSettings.h"
#include "download/DownloadTuning.h"
#include "download/checkMD5.h"
#include "fakes/FakeDisks.h"
#include "fakes/FakeOs.h"
#include "install/InstallFlow.h"
#include "install/InstallTuning.h"
#include "install/PreInstallCheck.h"
#include "platform/Os.h"
#include "platform/Processes.h"
#include "queries/QueryHost.h"
#include "queries/WindowMessages.h"
#include "support/LogCapture.h"
#include "support/ProcessWait.h"
#include "support/SetupFolders.h"
#include "support/SimServer.h"

#include "download/EnumErrorCode.h"
#include "install/Outcome.h"
#include "report/Events.h"

namespace codes = report::events::flow_errors;

namespace fs = std::filesystem;
using installtest::InstallTestHost;

namespace {

// Serves both as the simulator's key for the package and as the tail of its address, so a fault
// set for this path hits the package download.
const char* kPackagePath = "/arbelo/ArbeloPictureReader_setup.exe";

// Scans the usage calls recorded since the last Clear, so a loop that runs the flow once per row
// has to clear them first or the counts of earlier rows add up.
int CountEvents(const std::string& action) {
    int n = 0;
    for (const auto& c : installtest::Usage().Calls())
        if (c.kind == "event" && c.action == action) ++n;
    return n;
}

// Each test applies the tuning member itself through ScopedDownloadTuning, makes a host with
// MakeHost and then runs InstallThreadFunc on the test's own thread, so the checks after that call
// need no waiting. Tests that loop over rows call SetUp again by hand after resetting the
// simulator.
class InstallFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The recorder is reached through a function and outlives a single fixture, so calls left
        // by an earlier test have to go before counts such as zero FlowError events mean anything.
        installtest::Usage().Clear();
        // The installer is a real child process, so the test steers it through environment
        // variables, which it inherits.
        setenv("SAMPLE_INSTALLER_REGISTRY", os.folders.registry.c_str(), 1);
        // A run time or exit code set by another test must not reach this test's installer.
        unsetenv("SAMPLE_INSTALLER_RUN_MS");
        unsetenv("SAMPLE_INSTALLER_EXIT_CODE");
        WriteSettings("");
        sim.AddRealFile(kPackagePath, SAMPLE_PACKAGE_PATH);
        Json::Value info;
        info["Software_id"] = 1207;
        info["Software_name"] = "Arbelo Picture Reader";
        info["Software_version"] = "3.2.1";
        info["Process_name"] = "ArbeloPictureReader";
        // The {base} mark stays in the text sent to the simulator and comes back as its own
        // address: the first test finds sim.Url(kPackagePath) in the session.
        info["Download_url"] = std::string("{base}") + kPackagePath;
        info["Extra_download_url"] = std::string("{base}") + kPackagePath;
        sim.Control("download_info", info);
        installRoot = os.folders.programFiles + "/Corvalight";
        // Short limits let the failing downloads give up within seconds. The stalled transfer in
        // the failure table has to hit this 1.5 second limit on each attempt.
        tuning.noSpeedMs = 1500;
        tuning.segmentConnectTimeoutS = 2;
        tuning.segmentTimeoutS = 5;
        tuning.httpGetTimeoutMs = 3000;
        install::InstallTuning quick;
        quick.subProgramPollMs = 1;
        install::SetTuning(quick);
    }
    // SetTuning changes a value shared by the whole test process, so the defaults are put back for
    // whatever test comes next.
    void TearDown() override { install::SetTuning(install::InstallTuning{}); }

    // The extra text lands inside the [Settings] section, ahead of the [Endpoints] header, so each
    // entry must end with its own newline, as "ReplacePackage=1\n" does. The host address holds
    // the simulator's current port, which is why the file is written at run time, and the reload
    // makes the new text take effect.
    void WriteSettings(const std::string& settings) {
        os.WriteTestSettings("[Settings]\nTestEnv=1\n" + settings + "[Endpoints]\nUpdateHost=127.0.0.1:" +
                             std::to_string(sim.Port()) + "\nSignerCaFile=" + SAMPLE_PACKAGE_CA_FILE + "\n");
        FuntionImpl::ReloadTestSettings();
    }

    // The sample package with one byte changed after signing, served as the
    // package (its digest is what the server announces); the copy lives in dir.
    void ServeTamperedPackage(const fakes::TempDir& dir) {
        std::ifstream in(SAMPLE_PACKAGE_PATH, std::ios::binary);
        std::string bytes(std::istreambuf_iterator<char>(in), {});
        // XOR with a nonzero value is sure to change the byte and leaves the length alone, so the
        // size still fits and the signature is what no longer matches.
        bytes[bytes.size() / 3] ^= 0x5a;
        const std::string tampered = dir.path() + "/tampered.exe";
        // The unnamed stream is closed at the end of this statement, so the whole file is on disk
        // before the simulator is given its path.
        std::ofstream(tampered, std::ios::binary) << bytes;
        sim.AddRealFile(kPackagePath, tampered);
    }
    // Builds a new host, and with it a new session whose flags are unset, for one run of the flow.
    // The map is the embedded configuration, used when the server's answer is not. Tests that
    // force that fallback pass a simulator address as extraUrl, since the default one points to a
    // host that does not serve the package.
    std::unique_ptr<InstallTestHost> MakeHost(
        const std::string& extraUrl = "https://d.example/arbelo/ArbeloPictureReader_setup.exe") {
        auto host = std::make_unique<InstallTestHost>(
            os.folders.temp + "/ArbeloPictureReader_setup",
            std::map<std::string, std::string>{{"Downloader_id", "301"},
                                               {"Site_id", "1"},
                                               {"Language_id", "1033"},
                                               {"Software_name", "Arbelo Picture Reader"},
                                               {"Software_version", "3.2.1"},
                                               {"Process_name", "ArbeloPictureReader"},
                                               {"Download_url", sim.Url(kPackagePath)},
                                               {"Extra_download_url", extraUrl},
                                               {"NeedStart_flag", "1"}});
        // This is the folder above the product: the flow adds the software name below it, as
        // InstalledProduct spells out.
        host->SetPathEdit(installRoot);
        fs::create_directories(host->WorkFolder());  // made at start-up, private
        // Replaces the mode left by the umask with exactly 0700. The plain download test later
        // checks that the flow has not widened it.
        fs::permissions(host->WorkFolder(), fs::perms::owner_all);
        return host;
    }

    // The path is built from the software name as folder and the process name as file, so it holds
    // for answers that carry the names set in SetUp. Its existence is the tests' proof that the
    // installer really ran.
    std::string InstalledProduct() const { return installRoot + "/Arbelo Picture Reader/ArbeloPictureReader"; }

    // Copies the reports out in the order in which the simulator lists them, so that tests can
    // check their number before they index the first.
    std::vector<Json::Value> ExceptionReports() {
        std::vector<Json::Value> out;
        for (const auto& r : sim.Requests("/api/exception/send")) out.push_back(r);
        return out;
    }

    // Order matters here: setupFolders is built from paths held by os, so os must be declared
    // first. Members are destroyed in reverse, so the folders are still known while setupFolders
    // goes away.
    fakes::FakeOs os;
    support::ScopedSetupFolders setupFolders{os.root + "/share", os.folders.registry};
    sim::SimServer sim;
    DownloadTuning tuning;
    std::string installRoot;
};

}  // namespace

TEST_F(InstallFlowTest, QueriesDownloadsVerifiesAndInstalls) {
    ScopedDownloadTuning scoped(tuning);
    support::LogCapture log;
    auto host = MakeHost();
    EXPECT_EQ(install::InstallThreadFunc(host->session, *host), 0);

    std::vector<std::string> trail;
    for (const std::string& line : log.Lines()) {
        // rfind with position 0 is a starts-with test. The prefix is 15 characters long with both
        // of its spaces, so substr(15) leaves just the step, such as "preparing -> querying".
        if (line.rfind(" Install flow: ", 0) == 0) trail.push_back(line.substr(15));
    }
    // Comparing the whole list catches a step that is missing, repeated or out of order, which a
    // search for single lines would let through.
    EXPECT_EQ(trail,
              (std::vector<std::string>{
                  "preparing -> querying", "querying -> choosing the address", "choosing the address -> checking space",
                  "checking space -> preparing the folder", "preparing the folder -> probing the 64-bit address",
                  "probing the 64-bit address -> preparing the package", "preparing the package -> downloading",
                  "downloading -> measuring", "measuring -> verifying", "verifying -> installing",
                  "installing -> finished", "finished -> ended"}))
        << "every step in order, the tool kit's skipped";

    using V = std::vector<int>;
    // The full list also proves that no failure or abort message was posted on the way.
    // MSG_AUTO_START goes with the NeedStart_flag of 1 in the configuration.
    EXPECT_EQ(host->MessageNumbers(),
              (V{MSG_VERIFY_STARTED, MSG_INSTALLER_STARTED, MSG_INSTALL_FINISHED, MSG_AUTO_START}));
    EXPECT_EQ(host->queryTimerCalls, (std::vector<bool>{true, false})) << "timer 2001 around the query";
    EXPECT_TRUE(fs::exists(InstalledProduct()));
    EXPECT_TRUE(host->IsInstallStarted());
    EXPECT_EQ(host->session.installing.load(), 1);
    EXPECT_EQ(host->session.installFinished.load(), 1);
    EXPECT_EQ(host->session.PackageAddress(), sim.Url(kPackagePath));

    std::string folder;
    ASSERT_TRUE(host->session.Files().GetDownloadFolder(folder));
    // The folder comes back with its trailing slash, so names are appended directly. The version
    // goes between stem and extension: ArbeloPictureReader_setup.exe with 3.2.1 becomes
    // ArbeloPictureReader_setup_3.2.1.exe.
    const std::string package = folder + "ArbeloPictureReader_setup_3.2.1.exe";
    EXPECT_TRUE(fs::exists(package)) << "the package is kept after a normal installation";
    std::ifstream record(package + ".db");
    std::string line;
    std::getline(record, line);
    // This is the format that CheckPackageRecord reads on a later run to decide whether the file
    // beside it may be reused: version, three hash signs, digest.
    EXPECT_EQ(line, "3.2.1###" + FuntionImpl::FileMd5Hex(package)) << "the record file names version and digest";

    // The action names are compared as plain text, so their spelling here must stay exactly as the
    // flow sends it.
    EXPECT_TRUE(installtest::Usage().HasEvent("Download", "4.DownFinsh", "First"));
    EXPECT_TRUE(installtest::Usage().HasEvent("Download", "6.ProgramFinsh", "First"));
    EXPECT_TRUE(installtest::Usage().HasEvent("Other", "ProductVersion", "3.2.1"));
    EXPECT_EQ(CountEvents("FlowError"), 0);
    EXPECT_TRUE(ExceptionReports().empty());
}

TEST_F(InstallFlowTest, WhatRunsIsThePrivateCopyThatWasVerified) {
    ScopedDownloadTuning scoped(tuning);
    // SetUp has already written settings without this entry, so the file is written anew. With it
    // the flow stops at the replace box, which gives the hook below a moment between the check and
    // the start of the installer.
    WriteSettings("ReplacePackage=1\n");
    auto host = MakeHost();
    std::string folder;
    ASSERT_TRUE(host->session.Files().GetDownloadFolder(folder));
    const std::string package = folder + "ArbeloPictureReader_setup_3.2.1.exe";
    const std::string copy = folder + "run/ArbeloPictureReader_setup_3.2.1.exe";
    host->whileReplaceBoxShows = [&] {
        // The download changes after the check: the verified copy is untouched.
        std::ofstream(package, std::ios::binary | std::ios::trunc) << "#!/bin/sh\nexit 3\n";
        struct stat st {};
        // lstat does not follow links, so a symbolic link put in place of the copy would be judged
        // by its own mode and owner. A failed ASSERT leaves just this lambda, not the test.
        ASSERT_EQ(lstat(copy.c_str(), &st), 0);
        // No access for group or others, so no other ordinary account can change the copy between
        // its check and its start.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, geteuid());
    };
    EXPECT_EQ(install::InstallThreadFunc(host->session, *host), 0);
    EXPECT_NE(host->replaceBoxText.find(copy), std::string::npos) << "the box names the file that runs";
    EXPECT_TRUE(fs::exists(InstalledProduct()));
    EXPECT_FALSE(fs::exists(copy)) << "removed once its installer has ended";
}

TEST_F(InstallFlowTest, ClosedWindowStartsNoInstaller) {
    ScopedDownloadTuning scoped(tuning);
    auto host = MakeHost();
    // The user closes the window (Ctrl-C in the console) while the package is verified.
    host->onMessage = [&](int message) {
        if (message == MSG_VERIFY_STARTED) host->session.closing.store(true);
    };
    EXPECT_EQ(install::InstallThreadFunc(host->session, *host), -1);
    // A cancelled run ends quietly: it returns -1 like a failure but posts no failure message
    // after the one that triggered the hook.
    EXPECT_EQ(host->MessageNumbers(), (std::vector<int>{MSG_VERIFY_STARTED}));
    EXPECT_FALSE(fs::exists(InstalledProduct()));
    EXPECT_FALSE(installtest::Usage().HasEvent("Download", "5.ProgramInstall", "First"));
}

// For the main package the signature decides. A digest that differs is recorded as an event and
// reported to the server, yet the run goes on to install and returns 0.
TEST_F(InstallFlowTest, WrongDigestWithGoodSignatureReportsAndStillInstalls) {
    ScopedDownloadTuning scoped(tuning);
    Json::Value info;
    info["Md5"] = "00000000000000000000000000000000";
    sim.Control("download_info", info);
    auto host = MakeHost();
    EXPECT_EQ(install::InstallThreadFunc(host->session, *host), 0);
    EXPECT_TRUE(installtest::Usage().HasEvent("Other", "FlowError", codes::kDigestWrong));
    EXPECT_TRUE(fs::exists(InstalledProduct()));
    auto reports = ExceptionReports();
    ASSERT_EQ(reports.size(), 1u);
    // The whole body is compared: pid is the Downloader_id from MakeHost, and the last field joins
    // the query address and the package address with a comma.
    EXPECT_EQ(reports[0]["body"].asString(), "pid=301&type=2&exception_code=MD5_Check_Fail_Cfg1&other=" +
                                                 host->Config().Current()->requestUrl + "," + sim.Url(kPackagePath));
}

// The server announces the digest of the tampered file, so the digest check passes and the
// signature is the one thing that can stop this package.
TEST_F(InstallFlowTest, BadSignatureIsNeverRun) {
    ScopedDownloadTuning scoped(tuning);
    fakes::TempDir dir;
    ServeTamperedPackage(dir);
    auto host = MakeHost();
    EXPECT_EQ(install::InstallThreadFunc(host->session, *host), -1);
    // MSG_INSTALLER_STARTED is absent, so the refusal comes before the installer is launched and
    // not after it.
    EXPECT_EQ(host->MessageNumbers(), (std::vector<int>{MSG_VERIFY_STARTED, MSG_PACKAGE_CHECK_FAILED}));
    EXPECT_TRUE(installtest::Usage().HasEvent("Other", "FlowError", codes::kSignatureWrong));
    EXPECT_FALSE(fs::exists(InstalledProduct())) << "a bad signature never installs";
    auto reports = ExceptionReports();
    ASSERT_EQ(reports.size(), 1u);
    // The trailing ampersand ends the field, so a longer code that merely begins with this text
    // does not match.
    EXPECT_NE(reports[0]["body"].asString().find("exception_code=Hash_Check_Fail_Cfg1&"), std::string::npos);
}

// Each row breaks the download in another way and checks that one cause shows up consistently in
// the window message, the usage events, the error reports and the session's failure text.
TEST_F(InstallFlowTest, DownloadFailuresGiveTheirCodesEventsAndReports) {
    struct Row {
        const char* name;
        Json::Value fault;
        bool networkDown;
        int code;
        const char* flowError;
        const char* cause;
    };
    auto fault = [](const char* kind) { return sim::FaultJson(kPackagePath, kind); };
    Json::Value notFound = fault("status");
    notFound["status"] = 404;
    Json::Value stall = fault("stall_after");
    stall["bytes"] = 1000;
    // Limiting the fault to GET lets the run get past the size probe, so that the row ends in
    // EC_NoSpeed and not in EC_GetSizeFailed like the first one.
    stall["method"] = "GET";
    const Row rows[] = {
        {"size probe fails", notFound, false, EC_GetSizeFailed, codes::kSizeProbeFailed,
         " answered HTTP 404 (result 6)"},
        {"network down", Json::Value(), true, EC_NetworkDown, codes::kNetworkDown, "the system reports no network"},
        {"no data", stall, false, EC_NoSpeed, codes::kNoData, "no data came from 127.0.0.1:"},
        {"endless redirects", fault("redirect_loop"), false, EC_TooManyRedirects, codes::kTooManyRedirects,
         " redirected too many times"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ScopedDownloadTuning scoped(tuning);
        installtest::Usage().Clear();
        sim.Reset();
        // The reset takes the served package and the answer with it, so SetUp is called by hand to
        // put them back. The fault must be set after both calls, or the reset would wipe it.
        SetUp();
        // The network-down row carries a null value: its failure comes from the fake system and
        // the simulator stays healthy.
        if (!r.fault.isNull()) sim.Fault(r.fault);
        os.network.alive = !r.networkDown;
        auto host = MakeHost();
        EXPECT_EQ(install::InstallThreadFunc(host->session, *host), -1);
        const auto messages = host->Messages();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back().number, MSG_DOWNLOAD_FAILED);
        EXPECT_EQ(messages.back().wParam, r.code);
        // The package gets four attempts, and each leaves its own FlowError event, while the
        // window hears of the failure once the last has failed.
        EXPECT_EQ(CountEvents("FlowError"), 4) << "one per attempt";
        EXPECT_TRUE(installtest::Usage().HasEvent("Other", "FlowError", r.flowError));
        EXPECT_TRUE(installtest::Usage().HasEvent("Other", "DownErrorCode", "error" + std::to_string(r.code)));
        // The label tells a run that needed retries from one that worked at once, which sends
        // "First" with the same action.
        EXPECT_TRUE(installtest::Usage().HasEvent("Download", "4.DownFinsh", "AutoRetry"));
        const size_t reports = ExceptionReports().size();
        // The row whose code is 13 is the redirect loop. Its four attempts give four reports to
        // the server, while the other failures stay in the usage events alone.
        EXPECT_EQ(reports, r.code == 13 ? 4u : 0u) << "one redirect report per attempt";
        const std::string cause = host->session.FailureCause();
        EXPECT_EQ(cause.rfind("The package download failed: ", 0), 0u) << cause;
        // The fragments leave out the simulator's port, which is known only at run time: one
        // starts after the address and another stops at the colon before the port.
        EXPECT_NE(cause.find(r.cause), std::string::npos) << cause;
        os.network.alive = true;
    }
}

// Both addresses of the answer are refused, and the run ends without turning to the embedded
// configuration, although its Download_url points to the simulator.
TEST_F(InstallFlowTest, NoUsableAddressFailsWithFourteen) {
    ScopedDownloadTuning scoped(tuning);
    Json::Value info;
    info["Download_url"] = "https://dl.corvalight.example/a.exe";  // delivery hosts are never direct
    info["Extra_download_url"] = "https://cdn.corvalight.example/a.exe";
    sim.Control("download_info", info);
    auto host = MakeHost();
    EXPECT_EQ(install::InstallThreadFunc(host->session, *host), -1);
    // A single message shows that the failure comes before the download and is not retried.
    ASSERT_EQ(host->Messages().size(), 1u);
    EXPECT_EQ(host->Messages()[0].number, MSG_DOWNLOAD_FAILED);
    EXPECT_EQ(host->Messages()[0].wParam, install::kNoAddressParam);
    EXPECT_EQ(host->Config().GetState(), CConfigure::kNoDownloadInfo);
    EXPECT_TRUE(installtest::Usage().HasEvent("Other", "FlowError", codes::kNoAddress));
}

TEST_F(InstallFlowTest, PlainDownloadSkipsVerificationAndInstallation) {
    ScopedDownloadTuning scoped(tuning);
    Json::Value info;
    info["Extra_download_url"] = std::string("{base}/arbelo/ArbeloPictureReader.apk");
    sim.Control("download_info", info);
    // The bytes are those of the real installer, so it is the .apk name and not the content that
    // makes this a plain download.
    sim.AddRealFile("/arbelo/ArbeloPictureReader.apk", SAMPLE_PACKAGE_PATH);
    auto host = MakeHost("https://d.example/arbelo/ArbeloPictureReader.apk");
    ASSERT_FALSE(fs::exists(os.folders.download)) << "a fresh home has no download folder yet";
    // The return value tells three endings apart: 0 for an installed product, 1 for a file that
    // was just downloaded, and -1 for a failure or a cancelled run.
    EXPECT_EQ(install::InstallThreadFunc(host->session, *host), 1);
    EXPECT_EQ(host->MessageNumbers(), (std::vector<int>{MSG_DOWNLOAD_ONLY_DONE}));
    const std::string saved = os.folders.download + "/ArbeloPictureReader_3.2.1.apk";
    EXPECT_EQ(host->session.Files().DownloadOnlyPackagePath(), saved) << "what the finish view shows";
    EXPECT_EQ(FuntionImpl::FileMd5Hex(saved), FuntionImpl::FileMd5Hex(SAMPLE_PACKAGE_PATH))
        << "the whole file lands in the user's download folder";
    std::vector<std::string> names;
    // The order of a directory listing is unspecified. The comparison below does not suffer from
    // it because it expects exactly one name.
    for (const auto& entry : fs::directory_iterator(os.folders.download)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"ArbeloPictureReader_3.2.1.apk"}) << "no task or record file beside it";
    EXPECT_FALSE(fs::exists(host->WorkFolder() + "/ArbeloPictureReader_3.2.1.apk")) << "moved, not copied";
    EXPECT_EQ(fs::status(host->WorkFolder()).permissions() & fs::perms::all, fs::perms::owner_all)
        << "the working folder stays private";
    EXPECT_FALSE(fs::exists(os.folders.desktop + "/ArbeloPictureReader")) << "nothing on the Desktop";
    EXPECT_FALSE(fs::exists(InstalledProduct()));
}

// The install path's folders that the pre-install check made are taken back
// when the run ends without an installation, deepest first and only while
// empty; what existed before, or holds anything, stays.
TEST_F(InstallFlowTest, RunThatEndsWithoutInstallingLeavesNoEmptyFolders) {
    // Four cases of the clean-up. In the third, Corvalight existed and the run added the product
    // folder, so the product folder goes and Corvalight stays. In the fourth, the file keeps the
    // product folder, which in turn keeps its parent from being empty.
    const std::string product = installRoot + "/Arbelo Picture Reader";
    Json::Value notFound = sim::FaultJson(kPackagePath, "status");
    notFound["status"] = 404;
    struct Row {
        const char* what;
        bool rootExisted;  // Corvalight was there before the run
        bool fileLeft;     // something lands in the product folder during the run
        bool cancelled;    // the window closes instead of a download failure
        bool rootStays, productStays;
    } rows[] = {
        {"failure, nothing existed", false, false, false, false, false},
        {"cancel, nothing existed", false, false, true, false, false},
        {"the vendor folder existed", true, false, false, true, false},
        {"a file was left in the product folder", false, true, false, true, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ScopedDownloadTuning scoped(tuning);
        std::error_code ec;
        // Rows three and four leave folders behind, so each row starts from a clean state. The
        // error code overload keeps a folder that is already gone from throwing.
        fs::remove_all(installRoot, ec);
        if (r.rootExisted) fs::create_directories(installRoot);
        sim.Reset();
        SetUp();
        sim.Fault(notFound);
        auto host = MakeHost();
        // The folders under test are made by this check, so it has to run before the thread
        // function, and on the same session, which is where the flow can learn what was newly
        // made.
        ASSERT_TRUE(install::PreInstallCheck(host->session, *host));
        ASSERT_TRUE(fs::is_directory(product)) << "the check makes the install folder";
        // The file arrives after the check made the folder, so the run must look at the content
        // and not just remember that the folder is its own.
        if (r.fileLeft) std::ofstream(product + "/notes.txt") << "mine";
        if (r.cancelled) host->session.closing.store(true);
        EXPECT_EQ(install::InstallThreadFunc(host->session, *host), -1);
        EXPECT_EQ(fs::exists(installRoot), r.rootStays);
        EXPECT_EQ(fs::exists(product), r.productStays);
        EXPECT_TRUE(fs::is_directory(os.folders.programFiles)) << "the folder above, there before, stays";
    }
}

TEST_F(InstallFlowTest, InstallerThatDoesNotEndTimesOut) {
    ScopedDownloadTuning scoped(tuning);
    // Starts from the tuning that SetUp installed, so the short sub-program poll stays in force
    // while the installer wait is shortened too.
    install::InstallTuning quick = install::Tuning();
    // 242 steps of 2 ms make about half a second of waiting, while the installer below is told to
    // run for 600000 ms, ten minutes, and so cannot end in time.
    quick.installerWaitStepMs = 2;  // 242 steps pass quickly
    install::ScopedTuning quickSteps(quick);
    fakes::TempDir dir;
    const std::string stop = dir.path() + "/stop", pidFile = dir.path() + "/pid";
    setenv("SAMPLE_INSTALLER_RUN_MS", "600000", 1);
    setenv("SAMPLE_INSTALLER_STOP_FILE", stop.c_str(), 1);
    setenv("SAMPLE_INSTALLER_PID_FILE", pidFile.c_str(), 1);
    sim.AddRealFile(kPackagePath, SAMPLE_FIXTURE_PACKAGE_PATH);  // the installer that waits for a file
    auto host = MakeHost();
    EXPECT_EQ(install::InstallThreadFunc(host->session, *host), -1);
    // The variables are cleared before the first ASSERT below, since a failed ASSERT leaves the
    // test at once and would pass them on to later installers.
    unsetenv("SAMPLE_INSTALLER_RUN_MS");
    unsetenv("SAMPLE_INSTALLER_STOP_FILE");
    unsetenv("SAMPLE_INSTALLER_PID_FILE");
    // The installer that kept running is let go and waited for, so it neither
    // outlives the test nor holds the test runner's output open.
    std::ifstream pidText(pidFile);
    pid_t installer = 0;
    ASSERT_TRUE(pidText >> installer) << "the installer wrote no pid to " << pidFile;
    std::ofstream(stop) << "x";
    EXPECT_TRUE(support::WaitUntilEnded(installer, std::chrono::seconds(60)))
        << "installer " << installer << " still runs a minute after its stop file appeared";
    EXPECT_EQ(host->MessageNumbers().back(), MSG_INSTALL_TIMEOUT);
    EXPECT_TRUE(installtest::Usage().HasEvent("Other", "FlowError", codes::kInstallerTimedOut));
    // The installer had not ended when the flow gave up, so the flag stays 0. An installer that
    // ends with an error sets it to 1.
    EXPECT_EQ(host->session.installFinished.load(), 0);
}

TEST_F(InstallFlowTest, ShortDiskAbortsBeforeDownloading) {
    ScopedDownloadTuning scoped(tuning);
    fakes::FakeDisks disks;
    // One disk at the root with 100 free. The same number comes back in the label "download_100"
    // checked below.
    disks.SetDrives({{"/", 100, true, platform::kBusSata}});
    auto host = MakeHost();
    EXPECT_EQ(install::InstallThreadFunc(host->session, *host), -1);
    EXPECT_EQ(host->MessageNumbers(), (std::vector<int>{MSG_INSTALL_ABORTED}));
    EXPECT_TRUE(installtest::Usage().HasEvent("Other", "FlowError", codes::kNoRoom));
    EXPECT_TRUE(installtest::Usage().HasEvent("Other", "NoEnoughSpace", "download_100"));
    // The space check comes before the address probe in the flow's order, so the server has not
    // even been asked for the package size.
    EXPECT_TRUE(sim.Requests(kPackagePath).empty()) << "nothing was downloaded";
}

TEST_F(InstallFlowTest, FallbackConfigurationDropsTheCachedPackageAndSkipsTheDigest) {
    ScopedDownloadTuning scoped(tuning);
    // The lambda is called on the spot, which lets the answer be filled in field by field and
    // still be passed as one argument. Status 500 makes the query fail, and that forces the
    // embedded configuration.
    sim.Answer([] {
        Json::Value a;
        a["path"] = "/queryDownloaderV2";
        a["status"] = 500;
        a["body"] = "down";
        return a;
    }());
    // With the query failing, the addresses come from the host's own configuration, so the extra
    // address has to lead to the simulator for the run to succeed.
    auto host = MakeHost(sim.Url(kPackagePath));
    EXPECT_EQ(install::InstallThreadFunc(host->session, *host), 0);
    EXPECT_EQ(host->Config().GetLoadSource(), CConfigure::kLoadedFromFile);
    EXPECT_TRUE(fs::exists(InstalledProduct()));
    EXPECT_EQ(CountEvents("FlowError"), 0) << "no digest is computed for the embedded configuration";
}

// A sub-program that cannot be downloaded is skipped and the tool kit goes on. This differs from
// one whose installer runs and fails, which fails the whole run.
TEST_F(InstallFlowTest, ToolKitInstallsTheSubProgramThatArrivedAndGoesOnWithout) {
    ScopedDownloadTuning scoped(tuning);
    sim.AddRealFile("/kit/viewer-plugin.exe", SAMPLE_PACKAGE_PATH);
    auto host = MakeHost();
    host->session.toolkit = true;
    queries::SubProgramRecord plugin;
    plugin.parentPid = 71;
    plugin.fileSize = "2048";
    plugin.fileMd5 = FuntionImpl::FileMd5Hex(SAMPLE_PACKAGE_PATH);
    plugin.download = sim.Url("/kit/viewer-plugin.exe");
    // Taken relative to the product folder: the check below finds the sub-program in installRoot,
    // Arbelo Picture Reader, Plugin.
    plugin.installDir = "Plugin";
    // The copy keeps the correct digest, so the address that is not served is the one reason for
    // the second sub-program to fail.
    queries::SubProgramRecord missing = plugin;
    missing.parentPid = 72;
    missing.download = sim.Url("/kit/missing.exe");  // answers 404: the size probe fails
    missing.installDir = "Missing";
    // The records are added after MakeHost, which creates the working folder they point to, and
    // before the thread function walks through them.
    host->SubPrograms().Append(plugin, host->WorkFolder() + "/viewer-plugin_1.exe");
    host->SubPrograms().Append(missing, host->WorkFolder() + "/missing_1.exe");

    EXPECT_EQ(install::InstallThreadFunc(host->session, *host), 0);
    EXPECT_EQ(host->MessageNumbers().back(), MSG_AUTO_START);
    EXPECT_TRUE(fs::exists(InstalledProduct()));
    EXPECT_TRUE(fs::exists(installRoot + "/Arbelo Picture Reader/Plugin/ArbeloPictureReader"))
        << "the sub-program installer ran into its folder";
    EXPECT_FALSE(fs::exists(installRoot + "/Arbelo Picture Reader/Missing"));
    // The counter moves on for the failed sub-program as well, so it ends at 2 although one was
    // installed.
    EXPECT_EQ(host->session.subProgramCounter.load(), 2);

    std::vector<int> steps;
    int failures = 0;
    for (const auto& c : installtest::Usage().Calls()) {
        // The error funnel of the failed downloads numbers its own steps.
        if (c.kind == "funnel" && c.toolkit && c.coreFuncName != "FlowIsChToolKitError") steps.push_back(c.step);
        if (c.kind == "event" && c.action == "FlowErrorIsChToolKitErrorCode") {
            ++failures;
            EXPECT_EQ(c.label, codes::kSizeProbeFailed);
        }
    }
    // Download 4 and 5 for the first, 6 for the second's start; check and install 3 and 4.
    EXPECT_EQ(steps, (std::vector<int>{4, 5, 6, 6, 6, 3, 4, 3, 4}));
    // A sub-program gets three tries, against four attempts for the main package in the download
    // failure test.
    EXPECT_EQ(failures, 3) << "three tries";
    // Sub-program events carry the record's parentPid as label, which is how 71 and 72 are told
    // apart here.
    EXPECT_TRUE(installtest::Usage().HasEvent("Download", "6.ProgramFinshIsChToolKit", "71"));
    EXPECT_FALSE(installtest::Usage().HasEvent("Download", "5.ProgramInstallIsChToolKit", "72"));
}

// The digest is binding for a sub-program even when its signature is good, unlike for the main
// package. It is left out, and the run still returns 0.
TEST_F(InstallFlowTest, SubProgramWhoseDigestDiffersIsNotInstalled) {
    ScopedDownloadTuning scoped(tuning);
    sim.AddRealFile("/kit/viewer-plugin.exe", SAMPLE_PACKAGE_PATH);  // signed: only the digest tells
    auto host = MakeHost();
    host->session.toolkit = true;
    queries::SubProgramRecord plugin;
    plugin.parentPid = 71;
    plugin.fileSize = "2048";
    plugin.fileMd5 = "00000000000000000000000000000000";
    plugin.download = sim.Url("/kit/viewer-plugin.exe");
    plugin.installDir = "Plugin";
    host->SubPrograms().Append(plugin, host->WorkFolder() + "/viewer-plugin_1.exe");

    EXPECT_EQ(install::InstallThreadFunc(host->session, *host), 0);
    EXPECT_TRUE(fs::exists(InstalledProduct())) << "the product itself still installs";
    EXPECT_FALSE(fs::exists(installRoot + "/Arbelo Picture Reader/Plugin"));
    EXPECT_FALSE(installtest::Usage().HasEvent("Download", "5.ProgramInstallIsChToolKit", "71"));
}

// A plain download gets no signature check, as the missing MSG_VERIFY_STARTED shows, so here a
// wrong digest ends the run instead of just being reported.
TEST_F(InstallFlowTest, DownloadOnlyFileWhoseDigestDiffersIsNeitherKeptNorShown) {
    ScopedDownloadTuning scoped(tuning);
    Json::Value info;
    info["Extra_download_url"] = std::string("{base}/arbelo/ArbeloPictureReader.apk");
    info["Md5"] = "00000000000000000000000000000000";
    sim.Control("download_info", info);
    sim.AddRealFile("/arbelo/ArbeloPictureReader.apk", SAMPLE_PACKAGE_PATH);
    auto host = MakeHost("https://d.example/arbelo/ArbeloPictureReader.apk");
    EXPECT_EQ(install::InstallThreadFunc(host->session, *host), -1);
    EXPECT_EQ(host->MessageNumbers(), (std::vector<int>{MSG_PACKAGE_CHECK_FAILED}));
    EXPECT_FALSE(fs::exists(host->WorkFolder() + "/ArbeloPictureReader_3.2.1.apk"));
    EXPECT_FALSE(fs::exists(os.folders.download + "/ArbeloPictureReader_3.2.1.apk")) << "never handed to the user";
    EXPECT_TRUE(installtest::Usage().HasEvent("Other", "FlowError", codes::kDigestWrong));
}

// The names of the answer become folder and file names, so a single bad one discards the answer.
// "../../Elsewhere" would climb out of the install root, "." would stand for the root itself, and
// "bin/ArbeloPictureReader" is refused for its separator although it stays below.
TEST_F(InstallFlowTest, AnswerNamesThatWouldLeaveTheirFolderFallBackToTheEmbeddedConfiguration) {
    ScopedDownloadTuning scoped(tuning);
    struct Row {
        const char* key;
        const char* value;
    } rows[] = {
        {"Process_name", "../../../../tmp/x"},
        {"Software_name", "../../Elsewhere"},
        {"Software_version", "1/../../x"},
        {"Process_name", "bin/ArbeloPictureReader"},
        {"Software_name", "."},
        {"Software_name", "Arbelo\nPicture"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.key) + "=" + r.value);
        installtest::Usage().Clear();
        // Each row installs the product, so what the row before installed must go, or the
        // existence check at the end would pass without an installation.
        fs::remove_all(installRoot);
        Json::Value info;
        info["Software_name"] = "Arbelo Picture Reader";
        info["Software_version"] = "3.2.1";
        info["Process_name"] = "ArbeloPictureReader";
        // The three names are set to good values first and one is then overwritten, so each row
        // has exactly one bad value and none is left over from the row before.
        info[r.key] = r.value;
        sim.Control("download_info", info);
        auto host = MakeHost(sim.Url(kPackagePath));
        EXPECT_EQ(install::InstallThreadFunc(host->session, *host), 0);
        EXPECT_EQ(host->Config().GetLoadSource(), CConfigure::kLoadedFromFile);
        EXPECT_EQ(host->Config().GetSoftwareName(), "Arbelo Picture Reader");
        EXPECT_EQ(host->Config().GetProcessName(), "ArbeloPictureReader");
        EXPECT_TRUE(fs::exists(InstalledProduct()));
    }
}

// A partial package may be resumed when the record's version matches and its digest equals either
// of the two passed in. Otherwise the package and its .xml file go together, since a plan without
// its data is of no use.
TEST(PackageRecordTest, RecordDecidesWhetherThePartialPackageStays) {
    struct Row {
        const char* name;
        const char* record;
        bool kept;
    } rows[] = {
        {"same version and digest", "3.2.1###abcdef", true},
        {"digest in upper case is lowered", "3.2.1###ABCDEF", true},
        {"second digest", "3.2.1###123456", true},
        {"other version", "3.2.0###abcdef", false},
        {"other digest", "3.2.1###ffffff", false},
        {"no separator", "3.2.1abcdef", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        fakes::TempDir dir;
        const std::string p = dir.path() + "/A_3.2.1.exe";
        std::ofstream(p) << "partial";
        std::ofstream(p + ".xml") << "plan";
        std::ofstream(p + ".db") << r.record;
        // For example, "3.2.1###ABCDEF" is lowered to abcdef and matches the first digest, while
        // "3.2.1###123456" matches the second. Without the hash signs the record cannot be split
        // and counts as a mismatch.
        install::CheckPackageRecord(p, "3.2.1", "abcdef", "123456");
        EXPECT_EQ(fs::exists(p), r.kept);
        EXPECT_EQ(fs::exists(p + ".xml"), r.kept);
        EXPECT_FALSE(fs::exists(p + ".db")) << "the record is always deleted";
    }
    fakes::TempDir dir;
    const std::string p = dir.path() + "/A.exe";
    std::ofstream(p) << "partial";
    install::CheckPackageRecord(p, "3.2.1", "abcdef", "");
    EXPECT_TRUE(fs::exists(p)) << "without a record nothing is deleted";
}

TEST(DurationBucketTest, Buckets) {
    struct Row {
        int seconds;
        const char* bucket;
    } rows[] = {{0, "0s"}, {1, "[1~10s]"}, {10, "[1~10s]"}, {11, "[11~20s]"}, {25, "[21~30s]"}, {100, "[91~100s]"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.seconds);
        EXPECT_EQ(install::DurationBucket(r.seconds), r.bucket);
    }
}

namespace {
// The files left in the download folder and its run folder (logs aside).
std::vector<std::string> PackageFilesLeft(install::InstallSession& session) {
    std::string folder;
    std::vector<std::string> left;
    // A session without a download folder yields an empty list, the same result as a folder
    // without files, so a test that relies on finding files must check for that.
    if (!session.Files().GetDownloadFolder(folder)) return left;
    std::error_code ec;
    // The error code forms of the constructor and of increment do not throw when a folder is
    // missing or vanishes: the walk stops and what was found so far is returned.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file() && it->path().extension() != ".log") left.push_back(it->path());
    return left;
}
}  // namespace

// An installer that ran and failed is an installation failure: its status
// reaches the window, the usage events, the error report and the cause.
TEST_F(InstallFlowTest, InstallerThatFailsIsAFailure) {
    ScopedDownloadTuning scoped(tuning);
    setenv("SAMPLE_INSTALLER_EXIT_CODE", "5", 1);
    // The fixture's installer is the one that reads the exit code variable. The ordinary sample
    // package would ignore it and succeed.
    sim.AddRealFile(kPackagePath, SAMPLE_FIXTURE_PACKAGE_PATH);
    auto host = MakeHost();
    EXPECT_EQ(install::InstallThreadFunc(host->session, *host), -1);
    unsetenv("SAMPLE_INSTALLER_EXIT_CODE");
    const auto messages = host->Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().number, MSG_INSTALLER_FAILED);
    // The message parameter carries the installer's own exit status, where a download failure
    // carries a download error code.
    EXPECT_EQ(messages.back().wParam, 5);
    EXPECT_EQ(host->MessageNumbers(),
              (std::vector<int>{MSG_VERIFY_STARTED, MSG_INSTALLER_STARTED, MSG_INSTALLER_FAILED}));
    EXPECT_TRUE(installtest::Usage().HasEvent("Other", "FlowError", codes::kInstallerFailed));
    EXPECT_FALSE(fs::exists(InstalledProduct()));
    const std::string cause = host->session.FailureCause();
    // The comparison stops at the temp folder's slash, so the test does not depend on the rest of
    // the log's path.
    EXPECT_EQ(cause.rfind("The installer failed with exit status 5; its log: " + os.folders.temp + "/", 0), 0u)
        << cause;
    auto reports = ExceptionReports();
    ASSERT_EQ(reports.size(), 1u);
    // The closing ampersand makes sure that the status is exactly 5 and not, say, 50.
    EXPECT_NE(reports[0]["body"].asString().find("exception_code=Installer_Exit_Status_5&"), std::string::npos)
        << reports[0]["body"].asString();
    EXPECT_EQ(host->session.installFinished.load(), 1) << "the installer progress stops";
    // The package itself may stay after a failed installer. What must be gone is the private copy
    // in the run folder.
    for (const auto& file : PackageFilesLeft(host->session))
        EXPECT_EQ(file.find("/run/"), std::string::npos) << "the copy that ran goes: " << file;
}

// A tool kit's sub-program installer follows the same rule.
TEST_F(InstallFlowTest, SubProgramInstallerThatFailsFailsTheInstallation) {
    ScopedDownloadTuning scoped(tuning);
    setenv("SAMPLE_INSTALLER_EXIT_CODE", "7", 1);  // only the fixture's installer reads it
    sim.AddRealFile("/kit/viewer-plugin.exe", SAMPLE_FIXTURE_PACKAGE_PATH);
    auto host = MakeHost();
    host->session.toolkit = true;
    queries::SubProgramRecord plugin;
    plugin.parentPid = 71;
    plugin.fileSize = "2048";
    // The digest has to be that of the fixture package. With another one the sub-program would be
    // left out and the run would return 0 before its installer could fail.
    plugin.fileMd5 = FuntionImpl::FileMd5Hex(SAMPLE_FIXTURE_PACKAGE_PATH);
    plugin.download = sim.Url("/kit/viewer-plugin.exe");
    plugin.installDir = "Plugin";
    host->SubPrograms().Append(plugin, host->WorkFolder() + "/viewer-plugin_1.exe");
    // The main package is the ordinary sample and does not read the variable, so this -1 comes
    // from the sub-program alone.
    EXPECT_EQ(install::InstallThreadFunc(host->session, *host), -1);
    unsetenv("SAMPLE_INSTALLER_EXIT_CODE");
    EXPECT_EQ(host->MessageNumbers().back(), MSG_INSTALLER_FAILED);
    EXPECT_EQ(host->Messages().back().wParam, 7);
    // Gathered over all calls, because the event can stand anywhere among the others of the run.
    bool toolkitError = false;
    for (const auto& c : installtest::Usage().Calls())
        toolkitError |=
            c.kind == "event" && c.action == "FlowErrorIsChToolKitErrorCode" && c.label == codes::kInstallerFailed;
    EXPECT_TRUE(toolkitError);
    // The sub-program's log lies beside its downloaded file, under the same name with .install.log
    // added.
    EXPECT_NE(host->session.FailureCause().find("exit status 7; its log: " + host->WorkFolder() +
                                                "/viewer-plugin_1.exe.install.log"),
              std::string::npos)
        << host->session.FailureCause();
}

// A package whose signature is refused says why, apart from its digest, and
// leaves nothing behind to resume or run: package, task file, record, copy.
TEST_F(InstallFlowTest, RefusedPackageSaysWhyAndGoesWithEverythingOfIt) {
    ScopedDownloadTuning scoped(tuning);
    fakes::TempDir dir;
    ServeTamperedPackage(dir);
    auto host = MakeHost();
    EXPECT_EQ(install::InstallThreadFunc(host->session, *host), -1);
    // The digest matches because the server announces the one of the changed file. Naming both
    // results tells a file altered after signing from one damaged during the download.
    EXPECT_EQ(host->session.FailureCause(),
              "The package's signature was refused: it was changed after it was signed; its MD5 digest matched");
    EXPECT_EQ(PackageFilesLeft(host->session), std::vector<std::string>{});
}

// After a successful installation only the package (resumable, and reused by
// a repeated run of the same version) stays; the copy that ran goes.
TEST_F(InstallFlowTest, InstalledRunKeepsThePackageButNotItsCopy) {
    ScopedDownloadTuning scoped(tuning);
    auto host = MakeHost();
    // An ASSERT, because after a failed run the list of files below would say nothing about a
    // successful one.
    ASSERT_EQ(install::InstallThreadFunc(host->session, *host), 0);
    const auto left = PackageFilesLeft(host->session);
    for (const auto& file : left) EXPECT_EQ(file.find("/run/"), std::string::npos) << file;
    // Also guards the loop above, which would pass without checking anything if the list were
    // empty.
    EXPECT_FALSE(left.empty()) << "the package stays";
    EXPECT_EQ(host->session.FailureCause(), "");
}
