// online-installer-kit brand and the branded program, both run as a maker and
// a user would: real files, the real executables, the simulator.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SampleKit.h"
#include "config/Brand.h"
#include "config/Settings.h"
#include "fakes/FakeOs.h"
#include "kit/publish/RunProcess.h"
#include "support/SetupFolders.h"
#include "support/SimServer.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

using Result = kittest::ProcessResult;

Result RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& scratch) {
    return kittest::RunProcess(argv, scratch, &env);
}

class KitBrand : public ::testing::Test {
protected:
    void SetUp() override {
        root = dir.path();
        for (const char* sub : {"bin", "home", "cache", "state", "run", "tmp", "Programs", "scratch"})
            fs::create_directories(root + "/" + sub);
        for (const char* sub : {"run", "cache"})
            fs::permissions(root + "/" + sub, fs::perms::owner_all, fs::perm_options::replace);
        fs::copy(SAMPLE_SKIN_DIR, root + "/skin", fs::copy_options::recursive);
    }
    Result Kit(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {KIT_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProcess(argv, {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"}, root + "/scratch");
    }
    Result Program(const std::string& program, const std::vector<std::string>& args) {
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> env = {
            "HOME=" + root + "/home",           "XDG_CACHE_HOME=" + root + "/cache", "XDG_STATE_HOME=" + root + "/state",
            "XDG_RUNTIME_DIR=" + root + "/run", "TMPDIR=" + root + "/tmp",           "PATH=/usr/bin:/bin",
            "LANG=C.UTF-8"};
        for (auto& v : support::SetupFolderVariables(root + "/share", root + "/state/online-installer/registry"))
            env.push_back(std::move(v));
        return RunProcess(argv, env, root + "/scratch");
    }
    // The HTTPS simulator's endpoints as a maker's file: the [Endpoints]
    // section alone, every service by the name its certificate carries, the
    // server's CA carried as CaFile, the signing anchors left to --ca.
    std::string EndpointsFile(const sim::SimServer& sim) {
        std::istringstream settings(sim::ProgramSettingsFor(sim, "", sim.CaFile()));
        std::string text, line;
        bool endpoints = false;
        while (std::getline(settings, line)) {
            if (!line.empty() && line[0] == '[') endpoints = line == "[Endpoints]";
            if (!endpoints || line.rfind("SignerCaFile=", 0) == 0) continue;
            for (size_t at; (at = line.find("127.0.0.1:")) != std::string::npos;) line.replace(at, 9, "localhost");
            if (line.size() >= 11 && line.compare(line.size() - 11, 11, "Scheme=http") == 0) line += "s";
            text += line + "\n";
        }
        const std::string path = root + "/endpoints.ini";
        WriteFile(path, text);
        return path;
    }

    fakes::TempDir dir;
    std::string root;
};

TEST_F(KitBrand, RefusesABrokenSkinWithItsFirstFaultAndWritesNothing) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> breakIt;
        const char* line;
    };
    const Case cases[] = {
        {"no configuration", [](const std::string& s) { fs::remove(s + "/configure/configure.xml"); },
         "configure/configure.xml: missing"},
        {"a language without a text",
         [](const std::string& s) {
             const std::string file = s + "/language/language_french.xml";
             std::string text = ReadFile(file);
             const size_t at = text.find("name=\"install_btn\"");
             text.replace(at, 18, "name=\"install_bt_\"");
             WriteFile(file, text);
         },
         "language/language_french.xml: no text for "},
        {"an image a layout names", [](const std::string& s) { fs::remove(s + "/skin/bkprogress.png"); },
         "names the image skin\\bkprogress.png, which the skin lacks"},
        {"a main layout that is no XML",
         [](const std::string& s) { WriteFile(s + "/InstallMainWnd.xml", "<Window><VerticalLayout></Window>"); },
         "InstallMainWnd.xml: not well-formed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string skin = root + "/broken";
        fs::remove_all(skin);
        fs::copy(root + "/skin", skin, fs::copy_options::recursive);
        c.breakIt(skin);
        const std::string out = root + "/branded";
        const Result r = Kit({"brand", "--program", GENERIC_PROGRAM_PATH, "--skin", skin, "--ca",
                              SAMPLE_PACKAGE_CA_FILE, "--out", out});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
    EXPECT_EQ(Kit({"brand", "--skin", root + "/skin", "--out", root + "/x"}).exitCode, 2) << "no anchor";
}

// What the program can show but a maker should see: text too faint on the
// background the layout gives, named with its ratio, and a double-density
// image of the wrong size. The sample's own double images pass.
TEST_F(KitBrand, WarnsOfFaintTextAndMisSizedDoubleImagesYetBrands) {
    const std::string skin = root + "/skin";
    fs::copy_file(skin + "/skin/logo.png", skin + "/skin/bar@2x.png");
    const std::string out = root + "/branded";
    const Result r = Kit({"brand", "--program", GENERIC_PROGRAM_PATH, "--skin", skin, "--ca", SAMPLE_PACKAGE_CA_FILE,
                          "--out", out});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(out));
    for (const char* line : {"warning: InstallSetting.xml: install_btn: text #FFFFFF on #8BD06B is 1.85:1, below 4.5:1",
                             "warning: InstallSetting.xml: install_setting: text #8BD06B on #FFFFFF is 1.85:1",
                             "bar@2x.png: 80x80 is not twice "}) {
        EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
    }
    EXPECT_EQ(r.err.find("logo@2x.png"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("logo_left_top@2x.png"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("license_link"), std::string::npos) << "dark enough: " << r.err;
}

// The brand's endpoints lead to the simulator without any settings file and
// its anchors alone decide which packages run: the sample's own CA installs
// it, another CA turns it away. Branding the branded program replaces its brand.
TEST_F(KitBrand, BrandedProgramFindsItsServersAndTrustsOnlyItsAnchors) {
    sim::SimServerOptions tls;
    tls.tls = true;
    sim::SimServer sim(tls);
    sim::ServeSamplePackage(sim, SAMPLE_PACKAGE_PATH);
    const std::string endpoints = EndpointsFile(sim);
    const sample::CodeSigningPki other = sample::MakeCodeSigningPki(root + "/other-pki");
    struct Case {
        std::string program, ca;
        int exitCode;
        bool installed;
    };
    const Case cases[] = {
        {GENERIC_PROGRAM_PATH, SAMPLE_PACKAGE_CA_FILE, 0, true},
        {BRANDED_PROGRAM_PATH, other.caCertFile, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ca);
        const std::string program = root + "/bin/online-installer";
        const Result brand = Kit({"brand", "--program", c.program, "--skin", root + "/skin", "--ca", c.ca,
                                  "--endpoints", endpoints, "--out", program});
        ASSERT_EQ(brand.exitCode, 0) << brand.err;
        ASSERT_FALSE(fs::exists(root + "/bin/qv_downloader.cfg"));
        fs::remove_all(root + "/Programs");
        const Result run = Program(program, {"--yes", "--dir", root + "/Programs"});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_EQ(fs::exists(root + "/Programs/Corvalight/Arbelo Picture Reader/ArbeloPictureReader"), c.installed)
            << run.out;
    }
}

TEST_F(KitBrand, DamagedOrCutProgramSaysSoInOneLine) {
    const std::string program = root + "/bin/online-installer";
    ASSERT_EQ(Kit({"brand", "--skin", root + "/skin", "--ca", SAMPLE_PACKAGE_CA_FILE, "--program", GENERIC_PROGRAM_PATH,
                   "--out", program})
                  .exitCode,
              0);
    const std::string whole = ReadFile(program);
    struct Case {
        const char* what;
        std::string bytes;
        const char* line;
    };
    std::string flipped = whole;
    flipped[whole.size() - config::kBrandTrailerSize - 100] ^= 0x20;
    const Case cases[] = {
        {"a changed byte", flipped, "the product data inside this program is damaged (its digest does not match)"},
        {"cut short", whole.substr(0, whole.size() - 10), "this program carries no product"},
        {"the generic program", ReadFile(GENERIC_PROGRAM_PATH), "this program carries no product"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(program, c.bytes);
        const Result r = Program(program, {"--yes", "--dir", root + "/Programs"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(root + "/Programs/Corvalight"));
    }
}

TEST(ProgramBrand, ReplacesTheCompiledInEndpointsItNames) {
    const std::string compiled = config::Settings::Default(config::Settings::kUpdateHost);
    config::Brand brand;
    brand.skinZip = "zip";
    brand.endpoints[config::Settings::kUpdateHost] = "update.example.org";
    config::SetProgramBrand(brand);
    EXPECT_EQ(config::Settings::Default(config::Settings::kUpdateHost), "update.example.org");
    EXPECT_EQ(config::Settings::Get(config::Settings::kUpdateHost), "update.example.org");
    EXPECT_EQ(config::Settings::Default(config::Settings::kKitServiceHost), "kit.corvalight.com") << "not named";
    config::SetProgramBrand(std::nullopt);
    EXPECT_EQ(config::Settings::Default(config::Settings::kUpdateHost), compiled);
}

TEST(ProgramBrand, ReadsBackWhatWasAppendedAndRefusesPartsLongerThanTheFile) {
    fakes::TempDir dir;
    const std::string file = dir.path() + "/program";
    config::Brand brand;
    brand.skinZip = std::string("PK\x03\x04 skin", 9);
    brand.signerAnchorsPem = "anchors";
    brand.tlsCasPem = "cas";
    brand.endpoints = {{"UpdateHost", "a:1"}, {"KitServiceScheme", "https"}};
    WriteFile(file, "\x7f" "ELF program" + config::EncodeBrand(brand));
    const config::BrandRead read = config::ReadBrandFile(file);
    ASSERT_EQ(read.state, config::BrandRead::kPresent) << read.fault;
    EXPECT_EQ(read.brand.skinZip, brand.skinZip);
    EXPECT_EQ(read.brand.signerAnchorsPem, "anchors");
    EXPECT_EQ(read.brand.tlsCasPem, "cas");
    EXPECT_EQ(read.brand.endpoints, brand.endpoints);
    EXPECT_EQ(read.programLength, 12u);

    std::string bytes = ReadFile(file);
    bytes[bytes.size() - config::kBrandTrailerSize + 7] = '\x7f';  // the skin's size, huge
    WriteFile(file, bytes);
    EXPECT_EQ(config::ReadBrandFile(file).state, config::BrandRead::kDamaged);
}

}  // namespace
