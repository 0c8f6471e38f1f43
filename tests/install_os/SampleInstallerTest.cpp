#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "SampleKit.h"
#include "fakes/FakeOs.h"
#include "platform/Environment.h"
#include "platform/NetFramework.h"
#include "platform/Processes.h"
#include "platform/SystemInfo.h"
#include "platform/Trust.h"

namespace {
namespace fs = std::filesystem;

// Returns an empty string when the file cannot be opened, so a missing log shows up as a failed
// search in the caller and not as an exception.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The WOW6432Node part depends on what LinuxSystemInfo reports for the machine the test runs on,
// so the key is worked out at run time and not fixed in the expectations.
std::string UninstallKey() {
    return std::string("SOFTWARE\\") + (platform::LinuxSystemInfo().IsWow64() ? "WOW6432Node\\" : "") +
           "Microsoft\\Windows\\CurrentVersion\\Uninstall\\{Arbelo Picture Reader}_is1";
}

// Runs signed sample packages the way the install flow runs the product's
// installer: the silent arguments, waited for in steps.
class SampleInstallerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The folder has to exist first, because the PKI is generated into it. Both are made once
        // and shared by the tests of this suite.
        pkiDir_ = new fakes::TempDir();
        pki_ = new sample::CodeSigningPki(sample::MakeCodeSigningPki(pkiDir_->path()));
    }
    static void TearDownTestSuite() {
        // Reverse order of creation: the PKI goes before the folder that holds its files.
        delete pki_;
        delete pkiDir_;
    }

    // Builds and signs one package and returns its path. The caller's settings are applied last,
    // so they win over the sample product's own settings and over registry_folder. The counter
    // keeps the names apart when one test builds several packages.
    std::string MakePackage(std::map<std::string, std::string> settings = {}) {
        sample::Payload payload = sample::SampleProductPayload(SAMPLE_PRODUCT_EXE_PATH);
        // Tells the installer process which folder holds the fake registry; the tests read its
        // values back through os.registry.
        payload.settings["registry_folder"] = os.folders.registry;
        for (const auto& [k, v] : settings) payload.settings[k] = v;
        const std::string path = os.folders.temp + "/ArbeloPictureReader_setup_" + std::to_string(++count_) + ".exe";
        sample::BuildPackage(SAMPLE_INSTALLER_PATH, payload, path);
        // Signing comes last because the signature covers the finished package; changing the
        // payload afterwards would spoil it.
        sample::SignFile(path, pki_->signer);
        return path;
    }

    std::vector<std::string> Args(const std::string& lang = "de") const {
        return {"/VERYSILENT",   "/SP-",
                "/NORESTART",    "/DIR=" + installDir + "/",
                "/LANG=" + lang, "/LOG=" + logPath,
                "/sptrack",      "online_installer_301.exe"};
    }

    static fakes::TempDir* pkiDir_;
    static sample::CodeSigningPki* pki_;
    int count_ = 0;
    // Members are initialised in the order they are declared: os must stay above installDir and
    // logPath, which read its folders, and env above processes, which is built from it.
    fakes::FakeOs os;
    platform::LinuxEnvironment env;
    platform::LinuxProcesses processes{env};
    const std::string installDir = os.folders.programFiles + "/Corvalight/Arbelo Picture Reader";
    const std::string logPath = os.folders.temp + "/Arbelo Picture Reader_Setup_20260105070809.log";
};
fakes::TempDir* SampleInstallerTest::pkiDir_ = nullptr;
sample::CodeSigningPki* SampleInstallerTest::pki_ = nullptr;

TEST_F(SampleInstallerTest, InstallsTheProductSilently) {
    const std::string package = MakePackage();
    platform::OpenSslTrust trust(*platform::Os().clock);
    EXPECT_TRUE(trust.VerifyEmbeddedSignature(package, pki_->caCertFile).ok());

    auto p = processes.StartArgs(package, Args(), "", nullptr);
    ASSERT_NE(p, nullptr);
    auto waited = platform::WaitInSteps(p.get(), 1000);
    EXPECT_TRUE(waited.finished);
    EXPECT_EQ(p->ExitCode(), 0);

    const std::string program = installDir + "/ArbeloPictureReader";
    ASSERT_TRUE(fs::exists(program));
    EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none);
    const std::string log = Read(logPath);
    for (const char* line : {"Log opened.", "Options: VERYSILENT=1 SILENT=0 SP-=1 NORESTART=1", "Language: de",
                             "Tracking: online_installer_301.exe", "Installation process succeeded."}) {
        SCOPED_TRACE(line);
        EXPECT_NE(log.find(line), std::string::npos) << log;
    }
    EXPECT_NE(log.find("Dest dir: " + installDir + "\n"), std::string::npos) << log;
    EXPECT_EQ(os.registry.GetString(platform::Hive::LocalMachine, UninstallKey(), "Inno Setup: Language"), "de");
    EXPECT_EQ(os.registry.GetString(platform::Hive::LocalMachine, UninstallKey(), "DisplayVersion"), "3.2.1");

    // The installed program runs and leaves its mark.
    auto product = processes.StartArgs(program, {"--from-test"}, installDir, nullptr);
    ASSERT_NE(product, nullptr);
    ASSERT_TRUE(product->Wait(30000));
    EXPECT_EQ(Read(installDir + "/launches.log"), std::to_string(product->Id()) + " --from-test\n");
}

TEST_F(SampleInstallerTest, FailsWithTheExitCodeItWasGiven) {
    struct Row {
        const char* what;
        std::map<std::string, std::string> settings;
        const char* variable;
        int code;
    };
    const Row rows[] = {
        {"through the payload", {{"exit_code", "5"}}, nullptr, 5},
        {"through a variable", {}, "7", 7},
        {"the variable wins", {{"exit_code", "5"}}, "2", 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(installDir);
        const std::string package = MakePackage(row.settings);
        if (row.variable) ::setenv("SAMPLE_INSTALLER_EXIT_CODE", row.variable, 1);
        auto p = processes.StartArgs(package, Args(), "", nullptr);
        ::unsetenv("SAMPLE_INSTALLER_EXIT_CODE");
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(p->Wait(30000));
        EXPECT_EQ(p->ExitCode(), row.code);
        EXPECT_FALSE(fs::exists(installDir + "/ArbeloPictureReader"));
        EXPECT_NE(Read(logPath).find("Setup failed on request with exit code"), std::string::npos);
    }
}

TEST_F(SampleInstallerTest, WritesTheNetFrameworkRequirement) {
    const std::string package = MakePackage({{"netframe", "4.8"}});
    auto p = processes.StartArgs(package, Args("en"), "", nullptr);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->Wait(30000));
    EXPECT_EQ(p->ExitCode(), 0);
    EXPECT_EQ(platform::ReadNeededNetVersion(installDir), "4.8\n");
    ASSERT_TRUE(os.registry.CreateKey(platform::Hive::LocalMachine, platform::kNetFrameworkKey));
    ASSERT_TRUE(
        os.registry.SetString(platform::Hive::LocalMachine, platform::kNetFrameworkKey, "Version", "4.7.03062"));
    EXPECT_TRUE(platform::WillShowNetFrameCheck(installDir));
    EXPECT_EQ(os.registry.GetString(platform::Hive::LocalMachine, UninstallKey(), "Inno Setup: Language"), "en");
}

TEST_F(SampleInstallerTest, ALongInstallerTimesOutAndFinishesLater) {
    const std::string stop = os.root + "/stop";
    const std::string package = MakePackage({{"run_ms", "600000"}, {"stop_file", stop}});
    auto p = processes.StartArgs(package, Args(), "", nullptr);
    ASSERT_NE(p, nullptr);
    auto waited = platform::WaitInSteps(p.get(), 2);
    EXPECT_FALSE(waited.finished);
    EXPECT_EQ(waited.secondsWaited, 241);
    EXPECT_FALSE(p->Wait(0)) << "a timed-out installer keeps running";
    EXPECT_FALSE(fs::exists(installDir + "/ArbeloPictureReader"));

    std::ofstream(stop) << "go";
    ASSERT_TRUE(p->Wait(30000));
    EXPECT_EQ(p->ExitCode(), 0);
    EXPECT_TRUE(fs::exists(installDir + "/ArbeloPictureReader"));
}

TEST_F(SampleInstallerTest, AnInstallerWithoutPayloadFails) {
    auto p = processes.StartArgs(SAMPLE_INSTALLER_PATH, Args(), "", nullptr);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->Wait(30000));
    EXPECT_EQ(p->ExitCode(), 1);
    EXPECT_NE(Read(logPath).find("No payload found"), std::string::npos);
}

TEST_F(SampleInstallerTest, AFolderThatCannotBeMadeFails) {
    const std::string package = MakePackage();
    std::ofstream(os.root + "/file") << "x";
    auto p =
        processes.StartArgs(package, {"/VERYSILENT", "/DIR=" + os.root + "/file/sub", "/LOG=" + logPath}, "", nullptr);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->Wait(30000));
    EXPECT_EQ(p->ExitCode(), 4);
    EXPECT_NE(Read(logPath).find("Cannot create the folder"), std::string::npos);
}

TEST(SamplePayloadTest, RoundTripsThroughAPackageAndItsSignature) {
    fakes::TempDir dir;
    sample::Payload payload;
    payload.settings = {{"product_name", "X"}, {"run_ms", "10"}};
    // The explicit length 3 keeps the leading NUL byte; built from the bare literal, the string
    // would be empty.
    payload.files = {{"a", std::string("\0\1\2", 3), 0755}, {"b.txt", "hello", 0644}};
    const std::string path = dir.path() + "/pkg.exe";
    sample::BuildPackage("/bin/true", payload, path);
    // Runs once on the unsigned and once on the signed package, since the reader must find the
    // payload even with a signature behind it. An ASSERT in here leaves only the lambda, not the
    // test.
    auto check = [&] {
        auto read = sample::ReadPayload(path);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->settings, payload.settings);
        ASSERT_EQ(read->files.size(), 2u);
        EXPECT_EQ(read->files[0].data, std::string("\0\1\2", 3));
        EXPECT_EQ(read->files[0].mode, 0755u);
        EXPECT_EQ(read->files[1].name, "b.txt");
    };
    check();
    fakes::TempDir pkiDir;
    auto pki = sample::MakeCodeSigningPki(pkiDir.path());
    sample::SignFile(path, pki.signer);
    check();
    // A program without a payload and a missing file both give an empty optional, not an
    // exception.
    EXPECT_FALSE(sample::ReadPayload("/bin/true").has_value());
    EXPECT_FALSE(sample::ReadPayload(dir.path() + "/missing").has_value());
}

}  // namespace
