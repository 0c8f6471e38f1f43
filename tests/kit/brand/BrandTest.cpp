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

// A file that cannot be opened reads as an empty string, with no error, so the callers' own checks
// have to show that it is missing.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the content but keeps an existing file's mode, so a program rewritten through this can
// still be run.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

using Result = kittest::ProcessResult;

Result RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                  const std::string& scratch) {
    return kittest::RunProcess(argv, scratch, &env);
}

// Gives each test its own root with the folders a program run needs, a copy of the sample skin and
// two ways to start a process: Kit for the maker's tool and Program for the branded result. Both
// hand back exit code and output and leave the judging to the test.
class KitBrand : public ::testing::Test {
protected:
    void SetUp() override {
        root = dir.path();
        for (const char* sub : {"bin", "home", "cache", "state", "run", "tmp", "Programs", "scratch"})
            fs::create_directories(root + "/" + sub);
        for (const char* sub : {"run", "cache"})
            fs::permissions(root + "/" + sub, fs::perms::owner_all, fs::perm_options::replace);
        // A copy, so a test may edit or break the skin without touching the sample.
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
        std::vector<std::string> env = support::ProgramEnvironment(root);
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
            // A header line switches the flag before the test below, so the [Endpoints] line
            // itself is kept and the next header ends the copying.
            if (!line.empty() && line[0] == '[') endpoints = line == "[Endpoints]";
            if (!endpoints || line.rfind("SignerCaFile=", 0) == 0) continue;
            for (size_t at; (at = line.find("127.0.0.1:")) != std::string::npos;) line.replace(at, 9, "localhost");
            // Scheme=http is 11 characters and has to end the line, so KitServiceScheme=http gains
            // an s while a line already ending in https is left as it is.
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
    // breakIt gets the folder of a fresh skin copy and spoils one thing in it; line is a part of
    // the message expected for that fault.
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
             // Both names are 18 characters, counted with name= and the quotes, so the file stays
             // well-formed and the install_btn text is the one thing missing. If the name were not
             // found, replace would throw.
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
        // Starts each case from a whole skin, so the fault of the case before cannot be the one
        // reported.
        fs::remove_all(skin);
        fs::copy(root + "/skin", skin, fs::copy_options::recursive);
        c.breakIt(skin);
        const std::string out = root + "/branded";
        const Result r = Kit(
            {"brand", "--program", GENERIC_PROGRAM_PATH, "--skin", skin, "--ca", SAMPLE_PACKAGE_CA_FILE, "--out", out});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        // One line break means one message: the first fault is reported and nothing is added after
        // it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
    // A command line that lacks required options exits with 2, while bad input exits with 1. This
    // call leaves out --program as well as --ca.
    EXPECT_EQ(Kit({"brand", "--skin", root + "/skin", "--out", root + "/x"}).exitCode, 2) << "no anchor";
}

// What the program could not use is refused before anything is written:
// endpoint keys it does not know, hosts and addresses it cannot reach,
// anchors that cannot anchor a chain, CRLs that do not load. verify refuses
// the anchors brand refuses.
TEST_F(KitBrand, RefusesEndpointsAndAnchorsTheProgramCouldNotUse) {
    const std::string keys = root + "/keys", other = root + "/other";
    ASSERT_EQ(Kit({"keys", "--out", keys, "--name", "Lumen Works"}).exitCode, 0);
    ASSERT_EQ(Kit({"keys", "--out", other, "--name", "Someone Else"}).exitCode, 0);
    const std::string ini = root + "/endpoints.ini";
    struct Case {
        const char* what;
        std::string endpoints;                // empty: no --endpoints
        std::function<std::string()> anchor;  // the --ca file
        std::string line;
    };
    const auto goodCa = [&] { return keys + "/ca.pem"; };
    // Returns a function that sets up the files only when called, because the CRL cases share one
    // folder and would overwrite each other if prepared with the table. The inner lambda copies
    // crl, a parameter that is gone by the time it runs, and reaches keys by reference.
    const auto caWithCrl = [&](const std::string& crl) {
        return [&, crl] {
            fs::create_directories(root + "/crl");
            fs::copy_file(keys + "/ca.pem", root + "/crl/ca.pem", fs::copy_options::overwrite_existing);
            WriteFile(root + "/crl/ca.crl", crl);
            return root + "/crl/ca.pem";
        };
    };
    // Rows with endpoints use the good CA and rows without them a bad anchor, so each has a single
    // fault. A key near a known one gets a suggestion: UpdateHots is UpdateHost with two letters
    // swapped, while nothing is near FavouriteColour.
    const Case cases[] = {
        {"a misspelt key", "[Endpoints]\nUpdateHots=downloads.lumen.example\n", goodCa,
         ini + ": unknown key UpdateHots (did you mean UpdateHost?); the program would keep its built-in value"},
        {"a key nothing is near", "[Endpoints]\nFavouriteColour=blue\n", goodCa,
         ini + ": unknown key FavouriteColour; the program would keep its built-in value"},
        {"an address as a host", "[Endpoints]\nUpdateHost=https://downloads.lumen.example/\n", goodCa,
         ini + ": UpdateHost=https://downloads.lumen.example/ is no host[:port] (no scheme, path or user)"},
        {"a host that is no name", "[Endpoints]\nKitServiceHost=lumen_works!.example\n", goodCa,
         ini + ": KitServiceHost=lumen_works!.example is no host name or address"},
        {"a port out of range", "[Endpoints]\nDataServiceHost=data.lumen.example:70000\n", goodCa,
         ini + ": DataServiceHost=data.lumen.example:70000 has no port from 1 to 65535"},
        {"an address of another scheme", "[Endpoints]\nDataCollectorUrl=ftp://collect.lumen.example/\n", goodCa,
         ini + ": DataCollectorUrl=ftp://collect.lumen.example/ is no http or https address"},
        {"an address whose host is no name", "[Endpoints]\nAlertExceptionUrl=https://alert_lumen/send\n", goodCa,
         ini + ": AlertExceptionUrl=https://alert_lumen/send names the host \"alert_lumen\", which is no host name or "
               "address"},
        {"a scheme the program does not speak", "[Endpoints]\nKitServiceScheme=ftp\n", goodCa,
         ini + ": KitServiceScheme=ftp is neither http nor https"},
        {"the signer as anchor", "", [&] { return keys + "/signer.pem"; },
         keys + "/signer.pem: CN=Lumen Works,O=Lumen Works is no CA certificate"},
        {"a CRL that is no PEM", "", caWithCrl("not a CRL\n"), root + "/crl/ca.crl: is no PEM CRL"},
        {"a damaged CRL", "", caWithCrl("-----BEGIN X509 CRL-----\nZ2FyYmFnZQ==\n-----END X509 CRL-----\n"),
         root + "/crl/ca.crl: holds a CRL that does not load"},
        {"another CA's CRL", "", [&] { return caWithCrl(ReadFile(other + "/ca.crl"))(); },
         root + "/crl/ca.crl: was not issued by the CA beside it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = root + "/branded";
        std::vector<std::string> args = {
            "brand", "--program", GENERIC_PROGRAM_PATH, "--skin", root + "/skin", "--ca", c.anchor(), "--out", out};
        if (!c.endpoints.empty()) {
            WriteFile(ini, c.endpoints);
            args.insert(args.end(), {"--endpoints", ini});
        }
        const Result r = Kit(args);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        // rfind from position 0 asks whether the message starts with the line, so the path of the
        // faulty file must come first.
        EXPECT_EQ(r.err.rfind(c.line, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(out));
        if (c.endpoints.empty()) {
            // The package itself is properly signed, so the anchor alone is at fault; the message
            // must equal brand's exactly.
            const Result v = Kit({"verify", SAMPLE_PACKAGE_PATH, "--ca", c.anchor()});
            EXPECT_EQ(v.exitCode, 1) << v.out;
            EXPECT_EQ(v.err, r.err) << "verify refuses the anchor as brand does";
        }
    }
}

// A maker's skin must name its company; what it still carries of the
// sample is told, one warning a line, and the brand is made.
TEST_F(KitBrand, WarnsOfTheSamplesLinksLeftInAMakersSkin) {
    const std::string configure = root + "/skin/configure/configure.xml";
    std::string text = ReadFile(configure);
    const std::string sampleCompany = "name=\"Company_folder\" text=\"Corvalight\"";
    // The replacements below use this position, and replace throws when it is npos.
    ASSERT_NE(text.find(sampleCompany), std::string::npos);
    const std::string out = root + "/branded";
    const std::vector<std::string> brand = {
        "brand", "--program", GENERIC_PROGRAM_PATH, "--skin", root + "/skin", "--ca", SAMPLE_PACKAGE_CA_FILE,
        "--out", out};
    const Result sample = Kit(brand);
    ASSERT_EQ(sample.exitCode, 0) << sample.err;
    EXPECT_EQ(sample.err, "") << "the sample itself warns of nothing";

    // Edits a temporary copy, so text still names the sample's company and can be searched again
    // for the third run.
    WriteFile(configure, std::string(text).replace(text.find(sampleCompany), sampleCompany.size(),
                                                   "name=\"Company_folder\" text=\"\""));
    // An empty company name is an error and not a warning: exit code 1 and this one line.
    const Result none = Kit(brand);
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.err, configure + ": no Company_folder\n");

    WriteFile(configure, text.replace(text.find(sampleCompany), sampleCompany.size(),
                                      "name=\"Company_folder\" text=\"Lumen Works\""));
    const Result maker = Kit(brand);
    ASSERT_EQ(maker.exitCode, 0) << maker.err;
    EXPECT_NE(maker.err.find("warning: " + configure +
                             ": still links to the sample's https://www.corvalight.com/privacy.html\n"),
              std::string::npos)
        << maker.err;
    EXPECT_NE(maker.err.find("warning: " + root + "/skin/License.xml: still names the sample's company"),
              std::string::npos)
        << maker.err;
    EXPECT_NE(maker.err.find("warning: " + root + "/skin/skin/logo_left_top.png: is the sample's image"),
              std::string::npos)
        << "the name drawn into the logo: " << maker.err;
    // Warnings and nothing else: each line on the error output has to begin with the word, so an
    // error hidden among them would show.
    std::istringstream lines(maker.err);
    for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind("warning: ", 0), 0u) << line;
}

// What the program can show but a maker should see: text too faint on the
// background the layout gives, named with its ratio, and a double-density
// image of the wrong size. The sample's own double images pass. (The
// sample itself, whose colours are as they must be, is told nothing.)
TEST_F(KitBrand, WarnsOfFaintTextAndMisSizedDoubleImagesYetBrands) {
    const std::string skin = root + "/skin";
    const std::string configure = skin + "/configure/configure.xml";
    std::string text = ReadFile(configure);
    const std::string sampleCompany = "name=\"Company_folder\" text=\"Corvalight\"";
    ASSERT_NE(text.find(sampleCompany), std::string::npos);
    // Makes this a maker's skin; under the sample's own name it would pass without a warning, as
    // the test above shows.
    WriteFile(configure, text.replace(text.find(sampleCompany), sampleCompany.size(),
                                      "name=\"Company_folder\" text=\"Lumen Works\""));
    // The copy is 80x80, which is not twice the size of bar.png, so it is a wrong double image
    // under a right name.
    fs::copy_file(skin + "/skin/logo.png", skin + "/skin/bar@2x.png");
    const std::string out = root + "/branded";
    const Result r =
        Kit({"brand", "--program", GENERIC_PROGRAM_PATH, "--skin", skin, "--ca", SAMPLE_PACKAGE_CA_FILE, "--out", out});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(out));
    // Contrast is the lighter luminance over the darker, each plus 0.05, as in WCAG: #8BD06B is
    // about 0.517, so white against it gives 1.05 / 0.567 = 1.85. The order does not matter, hence
    // the same figure with text and background swapped.
    for (const char* line : {"warning: InstallSetting.xml: install_btn: text #FFFFFF on #8BD06B is 1.85:1, below 4.5:1",
                             "warning: InstallSetting.xml: install_setting: text #8BD06B on #FFFFFF is 1.85:1",
                             "bar@2x.png: 80x80 is not twice "}) {
        EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
    }
    EXPECT_EQ(r.err.find("logo@2x.png"), std::string::npos) << r.err;
    // Looks for the name together with the size, so another warning about this image would not
    // fail the test. 1300x400 is twice 650x200.
    EXPECT_EQ(r.err.find("logo_left_top@2x.png: 1300x400"), std::string::npos) << "its size is right: " << r.err;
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
    // Has no part in signing the sample package, so a brand anchored here must turn the package
    // away.
    const sample::CodeSigningPki other = sample::MakeCodeSigningPki(root + "/other-pki");
    struct Case {
        std::string program, ca;
        int exitCode;
        bool installed;
    };
    // The second row starts from an already branded program, so it also shows that the new brand
    // takes the place of the old: were the old anchor still in force, the package would install.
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
        // With no settings file beside the program, the endpoints can only have come from the
        // brand.
        ASSERT_FALSE(fs::exists(root + "/bin/qv_downloader.cfg"));
        // The first case installs here; without this the second would find its files and look
        // installed.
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
    // The trailer ends the file, so 100 bytes before it lies in the brand's data. XOR with 0x20
    // flips one bit and so is sure to change the byte.
    flipped[whole.size() - config::kBrandTrailerSize - 100] ^= 0x20;
    // The maker's own brand with bytes for a skin: the digest matches them.
    config::Brand garbage = config::ReadBrandFile(program).brand;
    // EncodeBrand works out the digest anew, so this passes the digest check and fails at the next
    // one, when the skin is opened.
    garbage.skinZip = std::string(4096, '\x5a');
    // Ten bytes off the end spoil the trailer, so a cut program cannot be told from one that was
    // never branded and gets the same message.
    const Case cases[] = {
        {"a garbage skin under a matching digest", ReadFile(GENERIC_PROGRAM_PATH) + config::EncodeBrand(garbage),
         "the product's skin inside this program is damaged (it is no skin archive)"},
        {"a changed byte", flipped, "the product data inside this program is damaged (its digest does not match)"},
        {"cut short", whole.substr(0, whole.size() - 10), "this program carries no product"},
        {"the generic program", ReadFile(GENERIC_PROGRAM_PATH), "this program carries no product"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written over the branded file, whose execute permission stays, so the damaged program
        // still starts.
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
    // The brand is shared by the whole process, so it has to be taken out again or later tests
    // would run with it.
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
    // The literal is split because a hex escape takes in every hex digit after it, and the E of
    // ELF is one. The parts make 1 + 11 = 12 bytes, the programLength expected below.
    WriteFile(file,
              "\x7f"
              "ELF program" +
                  config::EncodeBrand(brand));
    const config::BrandRead read = config::ReadBrandFile(file);
    ASSERT_EQ(read.state, config::BrandRead::kPresent) << read.fault;
    EXPECT_EQ(read.brand.skinZip, brand.skinZip);
    EXPECT_EQ(read.brand.signerAnchorsPem, "anchors");
    EXPECT_EQ(read.brand.tlsCasPem, "cas");
    EXPECT_EQ(read.brand.endpoints, brand.endpoints);
    EXPECT_EQ(read.programLength, 12u);

    std::string bytes = ReadFile(file);
    // The size now claims more bytes than the file has, so the reader must compare it with the
    // file's length before taking the part. The answer is damaged and not absent, as the trailer
    // is still recognised.
    bytes[bytes.size() - config::kBrandTrailerSize + 7] = '\x7f';  // the skin's size, huge
    WriteFile(file, bytes);
    EXPECT_EQ(config::ReadBrandFile(file).state, config::BrandRead::kDamaged);
}

}  // namespace
