// A second product shipped the way a maker ships it, with nothing of the
// sample's but the programs: its own keys, skin, name, id and colour, its
// package made and signed by the kit, its tree served by Debian's nginx over
// TLS, and the program branded for it installing with no settings file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "NginxServer.h"
#include "fakes/FakeOs.h"
#include "kit/publish/RunProcess.h"
#include "support/SimServer.h"

namespace fs = std::filesystem;

namespace {

const std::string kName = "Lumen Notes";
const std::string kProcess = "LumenNotes";
const std::string kId = "org.lumenworks.LumenNotes";

void Replace(const std::string& file, const std::string& from, const std::string& to) {
    std::string text = kittest::ReadText(file);
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    std::ofstream(file, std::ios::binary) << text;
}

class BrandedProduct : public ::testing::Test {
protected:
    void SetUp() override {
        root = dir.path();
        for (const char* sub : {"bin", "home", "cache", "state", "run", "tmp", "share", "Programs", "nginx", "product"})
            fs::create_directories(root + "/" + sub);
        fs::permissions(root + "/run", fs::perms::owner_all, fs::perm_options::replace);
        fs::permissions(root + "/cache", fs::perms::owner_all, fs::perm_options::replace);
        ASSERT_EQ(Kit({"keys", "--out", root + "/keys", "--name", "Lumen Works"}).exitCode, 0);
        MakeSkin();
        fs::copy_file(SAMPLE_PRODUCT_EXE_PATH, root + "/product/" + kProcess);
        auto made = Kit({"package", "--folder", root + "/product", "--exe", kProcess, "--icon",
                         std::string(SAMPLE_SKIN_DIR) + "/skin/logo_running.png", "--name", kName, "--id", kId,
                         "--version", "1.0.0", "--out", Package()});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        Sign(root + "/keys/signer.pem", root + "/keys/signer.key");
        nginx.Start(Tree(), pki.caFile);
    }

    kittest::ProcessResult Kit(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {KIT_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return kittest::RunProcess(argv, root);
    }
    std::string Package() const { return root + "/LumenNotes_setup.exe"; }
    std::string Tree() const { return root + "/tree"; }
    std::string Folder() const { return root + "/Programs/Corvalight/" + kName; }

    // The sample's skin made another product's: name, process, id, version
    // and the accent colour.
    void MakeSkin() {
        fs::copy(SAMPLE_SKIN_DIR, root + "/skin", fs::copy_options::recursive);
        const std::string configure = root + "/skin/configure/configure.xml";
        Replace(configure, "\"301\"", "\"777\"");
        Replace(configure, "ArbeloPictureReader", kProcess);
        Replace(configure, "\"3.2.1\"", "\"1.0.0\"");
        for (const auto& entry : fs::recursive_directory_iterator(root + "/skin")) {
            if (entry.path().extension() != ".xml") continue;
            Replace(entry.path(), "Arbelo Picture Reader", kName);
            Replace(entry.path(), "8BD06B", "3B7DD8");
        }
    }

    // Signs the package and publishes it anew (the tree's package is a copy).
    void Sign(const std::string& cert, const std::string& key) {
        const std::string signedCopy = root + "/signed.exe";
        fs::copy_file(Package(), signedCopy, fs::copy_options::overwrite_existing);
        auto signedOk = Kit({"sign", "--cert", cert, "--key", key, signedCopy});
        ASSERT_EQ(signedOk.exitCode, 0) << signedOk.err;
        fs::remove_all(Tree());
        auto published = Kit({"publish", "--name", kName, "--id", "777", "--version", "1.0.0", "--package", signedCopy,
                              "--process", kProcess, "--base-url", nginx.BaseUrl(), "--out", Tree()});
        ASSERT_EQ(published.exitCode, 0) << published.err;
    }

    // The program branded for the product: every service at nginx, TLS
    // trusting tlsCa, packages trusted when the maker's CA signed them.
    void Brand(const std::string& tlsCa) {
        const std::string host = "127.0.0.1:" + std::to_string(nginx.Port()), base = nginx.BaseUrl();
        const std::string endpoints = root + "/endpoints.ini";
        std::ofstream(endpoints) << "[Endpoints]\nUpdateHost=" << host << "\nDataServiceHost=" << host
                                 << "\nDataServiceScheme=https\nKitServiceHost=" << host
                                 << "\nKitServiceHostAlt=" << host << "\nKitServiceScheme=https"
                                 << "\nGeoCsvUrl=" << base << "/geo/csv\nCaFile=" << tlsCa << "\n";
        auto branded = Kit({"brand", "--skin", root + "/skin", "--ca", root + "/keys/ca.pem", "--endpoints",
                            endpoints, "--program", GENERIC_PROGRAM_PATH, "--out", root + "/bin/lumen-notes-setup"});
        ASSERT_EQ(branded.exitCode, 0) << branded.err;
    }

    kittest::ProcessResult Install() {
        const std::vector<std::string> env = {
            "HOME=" + root + "/home", "XDG_CACHE_HOME=" + root + "/cache", "XDG_STATE_HOME=" + root + "/state",
            "XDG_RUNTIME_DIR=" + root + "/run", "TMPDIR=" + root + "/tmp", "PATH=/usr/bin:/bin", "LANG=C.UTF-8",
            "DO_NOT_TRACK=1", "OI_SETUP_DATA_HOME=" + root + "/share"};
        return kittest::RunProcess({root + "/bin/lumen-notes-setup", "--yes", "--dir", root + "/Programs"}, root, &env);
    }

    fakes::TempDir dir;
    std::string root;
    sim::TestPki pki = sim::TestPki::Create(dir.path() + "/pki");
    kittest::NginxServer nginx{dir.path() + "/nginx", pki.serverCert, pki.serverKey};
};

TEST_F(BrandedProduct, InstallsRunsRegistersAndUninstallsWholly) {
    Brand(pki.caFile);
    ASSERT_FALSE(fs::exists(root + "/bin/qv_downloader.cfg"));
    const auto r = Install();
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(kName), std::string::npos) << r.out;
    // (The product started at the end is the sample's program under another name.)
    const std::string shown = r.out.substr(0, r.out.find("== Installation Complete =="));
    EXPECT_EQ(shown.find("Arbelo"), std::string::npos) << "nothing of the sample's name\n" << shown;
    const std::string exe = Folder() + "/" + kProcess;
    ASSERT_TRUE(fs::exists(exe)) << r.out;
    EXPECT_EQ(kittest::RunProcess({exe}, root).exitCode, 0);

    const std::string entry = root + "/share/applications/" + kId + ".desktop";
    ASSERT_TRUE(fs::exists(entry));
    const auto valid = kittest::RunProcess({"/usr/bin/desktop-file-validate", entry}, root);
    EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
    EXPECT_NE(kittest::ReadText(entry).find("Exec=\"" + exe + "\""), std::string::npos) << kittest::ReadText(entry);
    EXPECT_TRUE(fs::exists(root + "/share/icons/hicolor/64x64/apps/" + kId + ".png"));
    EXPECT_NE(nginx.AccessLog().find("GET /queryDownloaderV2?LanguageId=1033&SoftWareID=777&SiteID=1"),
              std::string::npos)
        << nginx.AccessLog();

    const std::vector<std::string> env = {"HOME=" + root + "/home", "PATH=/usr/bin:/bin",
                                          "OI_SETUP_DATA_HOME=" + root + "/share"};
    const auto removed = kittest::RunProcess({Folder() + "/uninstall"}, root, &env);
    EXPECT_EQ(removed.exitCode, 0) << removed.err;
    // What the product wrote when it ran is the user's, and stays.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(Folder())) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"launches.log"});
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(fs::exists(root + "/share/icons/hicolor/64x64/apps/" + kId + ".png"));
}

// The branded program trusts the maker's CA only: the sample's CA, which
// signs the sample package, is no anchor of this product.
TEST_F(BrandedProduct, RefusesAPackageSignedByTheSampleProductsCa) {
    const std::string samplePki = fs::path(SAMPLE_PACKAGE_CA_FILE).parent_path();
    Sign(samplePki + "/signer.pem", samplePki + "/signer.key");
    Brand(pki.caFile);
    const auto r = Install();
    EXPECT_NE(r.exitCode, 0) << r.out;
    EXPECT_FALSE(fs::exists(Folder() + "/" + kProcess)) << r.out;
    EXPECT_NE(nginx.AccessLog().find("GET /packages/1.0.0/"), std::string::npos) << "it was downloaded, then refused";
}

TEST_F(BrandedProduct, RefusesAnAnswerOverACertificateItsBrandDoesNotKnow) {
    Brand(pki.otherCaFile);
    const auto r = Install();
    EXPECT_NE(r.exitCode, 0) << r.out;
    EXPECT_FALSE(fs::exists(Folder() + "/" + kProcess)) << r.out;
    EXPECT_EQ(nginx.AccessLog().find("/queryDownloaderV2"), std::string::npos) << nginx.AccessLog();
}

}  // namespace
