// The real program with products that are not the sample's: a script as the
// main program, an installer that fails, packages whose signature is
// refused, and unattended runs that meet a box. Every run must end by
// itself: the waits are bounded and say what did not happen.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SampleKit.h"
#include "fakes/FakeOs.h"
#include "platform/Digest.h"
#include "support/Eventually.h"
#include "support/SetupFolders.h"
#include "support/SimServer.h"
#include "support/Spawn.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;
constexpr const char* kPackageUrlPath = "/arbelo/ArbeloPictureReader_setup.exe";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Result {
    bool ended = false;
    int exitCode = -1;
    std::string output, errors;
};

// Waits for the child at most limitS seconds; kills it when it is still
// there (the run hung).
bool WaitBounded(pid_t pid, int limitS, int& exitCode) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    struct pollfd p {
        pidfd, POLLIN, 0
    };
    const bool ended = pidfd >= 0 && ::poll(&p, 1, limitS * 1000) == 1;
    if (!ended) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (pidfd >= 0) ::close(pidfd);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return ended;
}

struct RunOptions {
    RunOptions(std::vector<std::string> a, std::vector<std::string> e = {}, std::vector<std::string> d = {},
               bool nobody = false)
        : args(std::move(a)), env(std::move(e)), drop(std::move(d)), asNobody(nobody) {}
    std::vector<std::string> args;
    std::vector<std::string> env;   // replaces the default of the same name
    std::vector<std::string> drop;  // names of default variables left out
    bool asNobody = false;          // as root: started as the unprivileged "nobody"
    bool window = false;            // on a virtual display
};

class ProductOutcomes : public ::testing::Test {
protected:
    void SetUp() override {
        root = dir.path();
        for (const char* sub : {"bin", "home", "cache", "state", "run", "tmp", "Programs", "product", "share"})
            fs::create_directories(root + "/" + sub);
        for (const char* sub : {"run", "cache"})
            fs::permissions(root + "/" + sub, fs::perms::owner_all, fs::perm_options::replace);
        fs::copy_file(ONLINE_INSTALLER_PATH, root + "/bin/online-installer");
        sim::ServeSamplePackage(sim, SAMPLE_PACKAGE_PATH);
        WriteSettings(SAMPLE_PACKAGE_CA_FILE);
        ForgetCachedPackage();
    }
    void TearDown() override { ForgetCachedPackage(); }

    void WriteSettings(const std::string& signerCa) {
        const std::string file = root + "/bin/qv_downloader.cfg";
        std::ofstream(file) << sim::ProgramSettingsFor(sim, "", signerCa);
        fs::permissions(
            file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    }

    // The rows of a test share its cache folder: no earlier row's package may
    // be taken for this one's.
    void ForgetCachedPackage() const {
        std::error_code ec;
        fs::remove_all(CacheFolder(), ec);
    }
    std::string CacheFolder() const { return root + "/cache/online-installer/ArbeloPictureReader_setup"; }

    // Serves a package for the sample's answer, its digest announced.
    void ServePackage(const std::string& package) {
        sim.AddRealFile(kPackageUrlPath, package);
        Json::Value info;
        const std::string bytes = ReadFile(package);
        info["Md5"] = platform::Md5Hex(bytes);
        info["Filesize"] = std::to_string(bytes.size());
        sim.Control("download_info", info);
    }

    // online-installer-kit package of root/product, main program exe, signed
    // by the sample's code-signing CA.
    std::string KitPackage(const std::string& exe) {
        const std::string out = root + "/kit-" + std::to_string(++packages) + ".exe";
        const std::string pki = fs::path(SAMPLE_PACKAGE_CA_FILE).parent_path();
        EXPECT_EQ(RunTool({KIT_PATH, "package", "--folder", root + "/product", "--exe", exe, "--icon", SAMPLE_ICON_PATH,
                           "--name", "Arbelo Picture Reader", "--id", "com.corvalight.ArbeloPictureReader", "--version",
                           "3.2.1", "--out", out}),
                  0);
        EXPECT_EQ(RunTool({KIT_PATH, "sign", "--cert", pki + "/signer.pem", "--key", pki + "/signer.key", out}), 0);
        return out;
    }

    int RunTool(const std::vector<std::string>& argv) {
        std::vector<char*> cargv;
        for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
        cargv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, cargv.data(), environ) != 0) return -1;
        int code = -1;
        return WaitBounded(pid, 120, code) ? code : -1;
    }

    std::vector<std::string> Environment(const RunOptions& options) const {
        std::vector<std::string> env = support::ProgramEnvironment(root);
        if (options.window) env.push_back("GDK_BACKEND=x11");
        for (const auto& name : options.drop)
            std::erase_if(env, [&](const std::string& d) { return d.rfind(name + "=", 0) == 0; });
        for (const auto& e : options.env) support::SetVariable(env, e);
        return env;
    }

    // The whole test folder becomes nobody's, as a user's own files are.
    void GiveEverythingToNobody() const {
        std::error_code ec;
        ::chown(root.c_str(), kNobody, kNobody);
        for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            ::lchown(it->path().c_str(), kNobody, kNobody);
    }

    Result Run(const RunOptions& options) {
        std::vector<std::string> argv;
        if (options.window) argv = {OI_WITH_XVFB};
        if (options.asNobody && geteuid() == 0) {
            GiveEverythingToNobody();
            argv.insert(argv.end(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        }
        argv.push_back(root + "/bin/online-installer");
        argv.insert(argv.end(), options.args.begin(), options.args.end());
        const auto env = Environment(options);
        const std::string out = root + "/out-" + std::to_string(++runs);
        const pid_t pid = support::Spawn(argv, {.output = out + ".txt", .errors = out + ".err", .env = &env});
        Result r;
        r.ended = pid > 0 && WaitBounded(pid, 120, r.exitCode);
        r.output = ReadFile(out + ".txt");
        r.errors = ReadFile(out + ".err");
        fs::remove(out + ".txt");
        fs::remove(out + ".err");
        return r;
    }

    // The newest log of the program.
    std::string LogText() const {
        fs::path newest;
        std::error_code ec;
        for (const std::string& cache : {CacheFolder(), root + "/cache/online-installer/ArbeloPictureReader_setup"}) {
            for (auto it = fs::directory_iterator(cache, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
                if (it->path().extension() != ".log") continue;
                if (newest.empty() || fs::last_write_time(it->path()) > fs::last_write_time(newest))
                    newest = it->path();
            }
        }
        return newest.empty() ? std::string() : ReadFile(newest);
    }

    std::string InstallFolder() const { return root + "/Programs/Corvalight/Arbelo Picture Reader"; }

    fakes::TempDir dir;
    std::string root;
    sim::SimServer sim;
    int runs = 0, packages = 0;
};

// A product whose main program is a script starts: a shell launcher and a
// python script, each finding its data file beside it through its own path,
// in the folder it lives in, with the installed path as $0.
TEST_F(ProductOutcomes, ScriptLaunchersStartAndFindTheirFiles) {
    struct Row {
        const char* kind;
        std::string text;
    } rows[] = {
        {"#!/bin/sh",
         "#!/bin/sh\nhere=$(dirname \"$0\")\n"
         "echo \"$0|$(pwd)|$(cat \"$here/data.txt\")\" > \"$here/started.txt\"\n"},
        {"#!/usr/bin/env python3",
         "#!/usr/bin/env python3\nimport os, sys\nhere = os.path.dirname(sys.argv[0])\n"
         "data = open(os.path.join(here, 'data.txt')).read().strip()\n"
         "open(os.path.join(here, 'started.txt'), 'w').write(sys.argv[0] + '|' + os.getcwd() + '|' + data + '\\n')\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.kind);
        if (std::string(r.kind).find("python3") != std::string::npos && !fs::exists("/usr/bin/python3")) {
            GTEST_LOG_(INFO) << "python3 is not installed: the python row is skipped";
            continue;
        }
        fs::remove_all(root + "/product");
        fs::remove_all(root + "/Programs/Corvalight");
        ForgetCachedPackage();
        fs::create_directories(root + "/product");
        std::ofstream(root + "/product/ArbeloPictureReader") << r.text;
        std::ofstream(root + "/product/data.txt") << "gallery data\n";
        fs::permissions(root + "/product/ArbeloPictureReader",
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
        ServePackage(KitPackage("ArbeloPictureReader"));
        const Result run = Run({{"--console", "--yes", "--dir", root + "/Programs"}});
        ASSERT_TRUE(run.ended) << "the run did not end\n" << run.output;
        EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
        const std::string started = InstallFolder() + "/started.txt";
        EXPECT_TRUE(support::Eventually([&] { return !ReadFile(started).empty(); }, std::chrono::seconds(30)))
            << "the product did not start\n"
            << LogText();
        EXPECT_EQ(ReadFile(started), InstallFolder() + "/ArbeloPictureReader|" + InstallFolder() + "|gallery data\n");
        EXPECT_EQ(LogText().find("CreateProcess failed"), std::string::npos);
    }
}

// An installer that ends with a status other than 0 installs nothing and
// says so: one line with the status and its log, exit 1, no finish view.
TEST_F(ProductOutcomes, FailedInstallerEndsTheRunWithItsStatus) {
    sim::ServeSamplePackage(sim, SAMPLE_FIXTURE_PACKAGE_PATH);
    const Result r = Run({{"--console", "--yes", "--dir", root + "/Programs"}, {"SAMPLE_INSTALLER_EXIT_CODE=5"}});
    ASSERT_TRUE(r.ended) << r.output;
    EXPECT_EQ(r.exitCode, 1) << r.output;
    // The log lies in the temporary folder: TMPDIR, or root's private working folder.
    const std::regex told(
        "\n== Installation failed ==\n  The installer failed with exit status 5; its log: "
        "/[^\n]*/Arbelo Picture Reader_Setup_[0-9]{14}\\.log\n");
    EXPECT_TRUE(std::regex_search(r.output, told)) << r.output;
    EXPECT_EQ(r.output.find("== Installation Complete =="), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(InstallFolder() + "/ArbeloPictureReader"));
    EXPECT_NE(LogText().find(" Failure cause: The installer failed with exit status 5"), std::string::npos);
}

// A refused signature says why, apart from the digest, and the package goes
// with everything of it; the digest matched every time.
TEST_F(ProductOutcomes, RefusedSignatureSaysWhyAndLeavesNothing) {
    const sample::CodeSigningPki pki = sample::MakeCodeSigningPki(root + "/pki");
    WriteSettings(pki.caCertFile);  // its CRL lists the revoked signer
    fs::copy_file(SAMPLE_PRODUCT_EXE_PATH, root + "/product/ArbeloPictureReader");
    const std::string made = KitPackage("ArbeloPictureReader");
    struct Row {
        const char* why;
        const sample::SigningIdentity* signer;
        bool changeAfterSigning;
    } rows[] = {
        {"its signer was not issued by a CA this product trusts", &pki.untrustedSigner, false},
        {"its signer has been revoked", &pki.revokedSigner, false},
        {"its signing certificate has expired or is not valid yet", &pki.expiredSigner, false},
        {"it was changed after it was signed", &pki.signer, true},
    };
    int signedPackages = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        ForgetCachedPackage();
        const std::string package = root + "/signed-" + std::to_string(++signedPackages) + ".exe";
        fs::copy_file(made, package, fs::copy_options::overwrite_existing);
        sample::SignFile(package, *r.signer);
        if (r.changeAfterSigning) {
            std::fstream f(package, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(1000);
            f.put('\x5a');
        }
        ServePackage(package);
        const Result run = Run({{"--console", "--yes", "--dir", root + "/Programs"}});
        ASSERT_TRUE(run.ended) << run.output;
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find("  The package's signature was refused: " + std::string(r.why) +
                                  "; its MD5 digest matched\n"),
                  std::string::npos)
            << run.output;
        std::vector<std::string> left;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(CacheFolder(), ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file() && it->path().filename().string().find(".exe") != std::string::npos)
                left.push_back(it->path());
        EXPECT_EQ(left, std::vector<std::string>{}) << "the refused package and its copy, task and record go\n"
                                                    << LogText();
    }
}

// An unattended run ends at every box the start's checks can show: nobody
// is there to change the choice, so the run ends with its failure.
TEST_F(ProductOutcomes, UnattendedRunsEndAtEveryBox) {
    struct Row {
        const char* name;
        RunOptions options;
        std::string told;  // what the run prints
        bool needsRoot;    // to run as another user than the machine's own
    } rows[] = {
        {"a package larger than any disk",
         {{"--console", "--yes", "--dir", root + "/Programs"}},
         "  Not enough disk space: ",
         false},
        {"no HOME and no XDG variables",
         {{"--console", "--yes"}, {}, {"HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}, true},
         "\n! ",
         true},
        {"HOME of another user",
         {{"--console", "--yes"}, {"HOME=/root"}, {"XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}, true},
         "\n! ",
         true},
    };
    sim.Control("download_info", [] {
        Json::Value info;
        info["Filesize"] = "9223372036854775807";
        return info;
    }());
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.needsRoot && geteuid() != 0) {
            GTEST_LOG_(INFO) << "not root: the row that runs as another user is skipped";
            continue;
        }
        const Result run = Run(r.options);
        ASSERT_TRUE(run.ended) << "the run waited for ever\n" << run.output;
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find(r.told), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("== Installation Complete =="), std::string::npos) << run.output;
    }
}

// The no-space box shows its figures as the progress line shows sizes, in
// place of its markers, and the line under it says the same. (When the
// update answer comes only after the install button, the flow's own check
// refuses the package instead, with the failure view and the same line.)
TEST_F(ProductOutcomes, NoSpaceBoxShowsItsFigures) {
    sim.Control("download_info", [] {
        Json::Value info;
        info["Filesize"] = "9223372036854775807";
        return info;
    }());
    const Result run = Run({{"--console", "--yes", "--dir", root + "/Programs", "--lang", "de"}});
    ASSERT_TRUE(run.ended) << run.output;
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(run.output.find("**"), std::string::npos) << "the markers are filled\n" << run.output;
    const size_t cause = run.output.find("\n  Not enough disk space: ");
    ASSERT_NE(cause, std::string::npos) << run.output;
    EXPECT_NE(run.output.find(" GB free, 8589934592.00 GB needed", cause), std::string::npos) << run.output;
    const size_t box = run.output.find("\n! ");
    if (box != std::string::npos) {
        EXPECT_EQ(run.output.find('\n', box + 1), cause) << "the line under the box\n" << run.output;
        EXPECT_NE(run.output.substr(box, cause - box).find("8589934592.00 GB"), std::string::npos) << run.output;
    } else {
        EXPECT_NE(run.output.find("\n== "), std::string::npos) << "the failure view\n" << run.output;
    }
    EXPECT_TRUE(sim.Requests(kPackageUrlPath).empty());
}

// A failure names its cause under the box: here the update query's 404
// page (no answer) and then the package's own failure.
TEST_F(ProductOutcomes, DownloadFailureSaysWhyUnderItsBox) {
    Json::Value page;
    page["path"] = "/queryDownloaderV2";
    page["status"] = 404;
    page["content_type"] = "text/html";
    page["body"] = "<html><body><h1>Not Found</h1></body></html>";
    sim.Answer(page);
    Json::Value gone = sim::FaultJson(kPackageUrlPath, "status");
    gone["status"] = 404;
    sim.Fault(gone);
    const Result r = Run({{"--console", "--yes", "--dir", root + "/Programs"}});
    ASSERT_TRUE(r.ended) << r.output;
    EXPECT_EQ(r.exitCode, 1) << r.output;
    const std::string host = "127.0.0.1:" + std::to_string(sim.Port());
    const size_t box = r.output.find("\n! ");
    ASSERT_NE(box, std::string::npos) << r.output;
    const size_t cause = r.output.find("\n  The package download failed: ", box);
    ASSERT_NE(cause, std::string::npos) << r.output;
    EXPECT_EQ(r.output.find('\n', box + 1), cause) << "the line right under the box\n" << r.output;
    EXPECT_NE(r.output.find("; The update query got no answer: " + host + " answered HTTP 404\n", cause),
              std::string::npos)
        << r.output;
    EXPECT_NE(LogText().find(" GetDownloaderInfo(Sync) no answer: " + host + " answered HTTP 404"), std::string::npos);
}

// A blocked region sees only its box: no welcome text, no links.
TEST_F(ProductOutcomes, BlockedRegionPrintsOnlyItsBox) {
    Json::Value geo;
    geo["countryCode"] = "IR";
    sim.Control("geo", geo);
    const Result r = Run({{"--console", "--yes"}});
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exitCode, 3) << r.output;
    EXPECT_EQ(r.output.rfind("! ", 0), 0u) << "the box comes first\n" << r.output;
    EXPECT_EQ(r.output.find("Privacy Policy"), std::string::npos) << r.output;
}

// The welcome's links are the data service's when its answer comes, even
// late; before, the console printed the skin's defaults at once.
TEST_F(ProductOutcomes, WelcomeLinksWaitForTheDataServicesAnswer) {
    Json::Value answer;
    answer["path"] = "/api/v1/user_privacy_info";
    answer["status"] = 200;
    answer["content_type"] = "application/json";
    answer["delay_ms"] = 800;
    answer["body"] =
        "[{\"lang_code\":\"en\",\"urls\":[{\"field\":\"p\",\"url\":\"https://example.com/answered-privacy\"},"
        "{\"field\":\"tc\",\"url\":\"https://example.com/answered-terms\"}]}]";
    sim.Answer(answer);
    const Result r = Run({{"--console"}});  // no consent: the run ends after the welcome
    ASSERT_TRUE(r.ended);
    EXPECT_NE(r.output.find(": https://example.com/answered-privacy\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(": https://example.com/answered-terms\n"), std::string::npos) << r.output;
}

// The passive window ends when the start's checks refuse it, and a window
// run writes nothing on standard output.
TEST_F(ProductOutcomes, PassiveWindowEndsWhenTheStartIsRefused) {
    if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    sim.Control("download_info", [] {
        Json::Value info;
        info["Filesize"] = "9223372036854775807";
        return info;
    }());
    RunOptions options({"--yes", "--dir", root + "/Programs"});
    options.window = true;
    const Result r = Run(options);
    ASSERT_TRUE(r.ended) << r.errors;
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(r.output, "") << "no \"test\" or anything else without \"debug\"";
    // The start's check, or the flow's when the answer came later, refused it.
    EXPECT_NE(LogText().find(" Failure cause: Not enough disk space: "), std::string::npos) << LogText();
    EXPECT_NE(LogText().find("OnClose()"), std::string::npos);
    EXPECT_TRUE(sim.Requests(kPackageUrlPath).empty());
}

}  // namespace
