// A second product shipped the way a maker ships it, with nothing of the
// sample's but the programs: its own keys, skin, name, id and colour, its
// package made and signed by the kit, its tree served by Debian's nginx over
// TLS, and the program branded for it installing with no settings file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "NginxServer.h"
#include "fakes/FakeOs.h"
#include "kit/publish/RunProcess.h"
#include "support/SetupFolders.h"
#include "support/SimServer.h"

namespace fs = std::filesystem;

namespace {

// The spellings end up in different places: kName in the install folder and the texts, kProcess as
// the program's file name, kId in the names of the desktop entry and the icon. kCompany is the
// folder above kName.
const std::string kName = "Lumen Notes";
const std::string kProcess = "LumenNotes";
const std::string kId = "org.lumenworks.LumenNotes";
const std::string kCompany = "Lumen Works";

// Replaces every occurrence, case-sensitively, and rewrites the file. The search resumes after the
// inserted text, so a replacement that contains the searched text is not matched again. With
// "Corvalight" found at 0 and "Lumen Works" put in, the next search starts at 11.
void Replace(const std::string& file, const std::string& from, const std::string& to) {
    std::string text = kittest::ReadText(file);
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    // Opening the stream truncates the file, so the text has to be read first. The temporary
    // stream closes at the end of the statement, and whatever reads the file next sees all of it.
    std::ofstream(file, std::ios::binary) << text;
}

// SetUp leaves a signed 1.0.0 package published and nginx serving it, but no installer: a test
// calls Brand before Install or Check, because Brand is what writes Installer(). Sign changes only
// what the server offers and Brand only what the installer trusts and asks for, so a test can put
// the two out of step.
class BrandedProduct : public ::testing::Test {
protected:
    void SetUp() override {
        root = dir.path();
        for (const char* sub : {"bin", "home", "cache", "state", "run", "tmp", "share", "Programs", "nginx", "product"})
            fs::create_directories(root + "/" + sub);
        // Replacing the mode drops whatever group and other bits the umask left, for example 0755
        // becomes 0700. The XDG base directory specification demands that mode of XDG_RUNTIME_DIR,
        // which Install points at this folder.
        fs::permissions(root + "/run", fs::perms::owner_all, fs::perm_options::replace);
        fs::permissions(root + "/cache", fs::perms::owner_all, fs::perm_options::replace);
        // Writes the maker's ca.pem, signer.pem and signer.key below keys. Sign uses the signer
        // pair and Brand hands over ca.pem, so this step comes before both.
        ASSERT_EQ(Kit({"keys", "--out", root + "/keys", "--name", "Lumen Works"}).exitCode, 0);
        MakeSkin();
        // The product is the sample's program under another file name, which is why some checks
        // further down leave its contents and its own output aside.
        fs::copy_file(SAMPLE_PRODUCT_EXE_PATH, root + "/product/" + kProcess);
        MakePackage(Package(), kName, "1.0.0");
        Sign(root + "/keys/signer.pem", root + "/keys/signer.key");
        // The tree must exist before nginx serves it, yet Sign already publishes with
        // nginx.BaseUrl(). The order works only because the port is settled when the nginx member
        // is constructed, not by Start.
        nginx.Start(Tree(), pki.caFile);
    }

    kittest::ProcessResult Kit(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {KIT_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return kittest::RunProcess(argv, root);
    }
    std::string Package() const { return root + "/LumenNotes_setup.exe"; }
    std::string Tree() const { return root + "/tree"; }
    // The installer is given only /Programs as its --dir and adds company and product itself, so
    // the result is /Programs/Lumen Works/Lumen Notes.
    std::string Folder() const { return root + "/Programs/" + kCompany + "/" + kName; }

    // The downloader id 777 has to agree with the one MakeSkin writes into configure.xml and the
    // --id that Sign publishes under. Name and version are parameters so that a test can build a
    // package that does not fit the brand.
    void MakePackage(const std::string& out, const std::string& name, const std::string& version) {
        auto made = Kit({"package", "--folder", root + "/product", "--exe", kProcess, "--icon",
                         std::string(SAMPLE_SKIN_DIR) + "/skin/logo_running.png", "--name", name, "--id", kId,
                         "--version", version, "--downloader-id", "777", "--out", out});
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }

    // The sample's skin made another product's, by the rebrand checklist of
    // docs/MAKERS.md: name, process, id, version, company, links, the
    // licence's licensor, the accent colour and the logo.
    void MakeSkin() {
        fs::copy(SAMPLE_SKIN_DIR, root + "/skin", fs::copy_options::recursive);
        const std::string configure = root + "/skin/configure/configure.xml";
        // The quotes are part of the search text, so only a whole value of 301 changes and not the
        // same digits inside a longer number.
        Replace(configure, "\"301\"", "\"777\"");
        Replace(configure, "ArbeloPictureReader", kProcess);
        Replace(configure, "\"3.2.1\"", "\"1.0.0\"");
        for (const auto& entry : fs::recursive_directory_iterator(root + "/skin")) {
            if (entry.path().extension() != ".xml") continue;
            Replace(entry.path(), "Arbelo Picture Reader", kName);
            // The domain is in lower case and the company name below is capitalised; as the search
            // respects case, neither replacement touches the other's text.
            Replace(entry.path(), "corvalight.com", "lumenworks.example");
            Replace(entry.path(), "Corvalight", kCompany);
            Replace(entry.path(), "8BD06B", "3B7DD8");
        }
        // The left-top logo becomes a copy of the running logo, the picture MakePackage also uses
        // as the icon.
        fs::copy_file(root + "/skin/skin/logo_running.png", root + "/skin/skin/logo_left_top.png",
                      fs::copy_options::overwrite_existing);
        // The sharp variants would still show the sample's logo beside the replaced one. Removing
        // a file that is not there is no error for fs::remove, and Brand later checks that the kit
        // has nothing to say about @2x.
        for (const char* sharp : {"logo_left_top@2x.png", "logo@2x.png"}) fs::remove(root + "/skin/skin/" + sharp);
    }

    // Signs the package and publishes it anew (the tree's package is a copy).
    void Sign(const std::string& cert, const std::string& key, const std::string& package = {},
              const std::string& name = kName, const std::string& version = "1.0.0") {
        // Signing works on a copy, so the output of MakePackage stays as it was and can be signed
        // again with another key. The copy has the same file name whichever package went in, so
        // the published URL ends in LumenNotes_setup.exe even for old.exe or zeta.exe.
        fs::create_directories(root + "/signed");
        const std::string signedCopy = root + "/signed/LumenNotes_setup.exe";
        fs::copy_file(package.empty() ? Package() : package, signedCopy, fs::copy_options::overwrite_existing);
        auto signedOk = Kit({"sign", "--cert", cert, "--key", key, signedCopy});
        ASSERT_EQ(signedOk.exitCode, 0) << signedOk.err;
        // Dropping the old tree first leaves only the release being published: after a Sign for
        // 0.9.0, no 1.0.0 package or answer remains for the installer to find. On the first call
        // there is no tree yet, which remove_all accepts.
        fs::remove_all(Tree());
        auto published = Kit({"publish", "--name", name, "--id", "777", "--version", version, "--package", signedCopy,
                              "--process", kProcess, "--base-url", nginx.BaseUrl(), "--out", Tree()});
        ASSERT_EQ(published.exitCode, 0) << published.err;
    }

    // The program branded for the product: every service at nginx, TLS
    // trusting tlsCa, packages trusted when the maker's CA signed them.
    void Brand(const std::string& tlsCa, const std::string& updateHost = {}) {
        // An empty updateHost means nginx, like the other hosts; a test passes another one to
        // break the update query alone.
        const std::string host = "127.0.0.1:" + std::to_string(nginx.Port()), base = nginx.BaseUrl();
        const std::string endpoints = root + "/endpoints.ini";
        // The region lookup goes to port 1 on loopback, where the check test expects no connection
        // and only a warning. The collector URLs are empty, which check reports as not used. The
        // temporary stream closes with this statement, so the file is complete before brand reads
        // it.
        std::ofstream(endpoints) << "[Endpoints]\nUpdateHost=" << (updateHost.empty() ? host : updateHost)
                                 << "\nDataServiceHost=" << host << "\nDataServiceScheme=https\nKitServiceHost=" << host
                                 << "\nKitServiceHostAlt=" << host << "\nKitServiceScheme=https"
                                 << "\nGeoJsonUrlBase64=aHR0cHM6Ly8xMjcuMC4wLjE6MS9nZW8="  // https://127.0.0.1:1/geo
                                 << "\nServiceAddressFileUrl=" << base << "/softwarelog.txt"
                                 << "\nDataCollectorUrl=\nAlertExceptionUrl=\nGa4CollectUrl="
                                 << "\nGeoCsvUrl=" << base << "/geo/csv\nCaFile=" << tlsCa << "\n";
        auto branded = Kit({"brand", "--skin", root + "/skin", "--ca", root + "/keys/ca.pem", "--endpoints", endpoints,
                            "--program", GENERIC_PROGRAM_PATH, "--out", Installer()});
        ASSERT_EQ(branded.exitCode, 0) << branded.err;
        // The maker's colour is fainter than 4.5:1 still, which brand may say.
        EXPECT_EQ(branded.err.find("sample"), std::string::npos) << "the checklist leaves nothing of the sample\n"
                                                                 << branded.err;
        EXPECT_EQ(branded.err.find("@2x"), std::string::npos) << branded.err;
    }
    std::string Installer() const { return root + "/bin/lumen-notes-setup"; }
    kittest::ProcessResult Check() { return Kit({"check", Installer()}); }

    kittest::ProcessResult Install() {
        // Home, cache, state, runtime and temporary folders all lie under root, which keeps an
        // install out of the account running the tests. OI_SETUP_DATA_HOME is where the desktop
        // entry and icon are expected, below root/share, and XDG_STATE_HOME is where the registry
        // store is read back.
        const std::vector<std::string> env = {"HOME=" + root + "/home",
                                              "XDG_CACHE_HOME=" + root + "/cache",
                                              "XDG_STATE_HOME=" + root + "/state",
                                              "XDG_RUNTIME_DIR=" + root + "/run",
                                              "TMPDIR=" + root + "/tmp",
                                              "PATH=/usr/bin:/bin",
                                              "LANG=C.UTF-8",
                                              "DO_NOT_TRACK=1",
                                              "OI_SETUP_DATA_HOME=" + root + "/share",
                                              support::ProcessScopeVariable()};
        return kittest::RunProcess({root + "/bin/lumen-notes-setup", "--yes", "--dir", root + "/Programs"}, root, &env);
    }

    // Members are built in this order and destroyed in reverse: pki and nginx take their paths
    // from dir, and the folder has to outlive the server that writes into it. root stays empty
    // until SetUp fills it.
    fakes::TempDir dir;
    std::string root;
    sim::TestPki pki = sim::TestPki::Create(dir.path() + "/pki");
    kittest::NginxServer nginx{dir.path() + "/nginx", pki.serverCert, pki.serverKey};
};

TEST_F(BrandedProduct, InstallsRunsRegistersAndUninstallsWholly) {
    Brand(pki.caFile);
    // The PublishedTree tests put their endpoints into a file of this name beside the program.
    // Without it, the addresses and CAs used here can come only from the brand.
    ASSERT_FALSE(fs::exists(root + "/bin/qv_downloader.cfg"));
    const auto r = Install();
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(kName), std::string::npos) << r.out;
    // (The product started at the end is the sample's program under another name.)
    const std::string shown = r.out.substr(0, r.out.find("== Installation Complete =="));
    EXPECT_EQ(shown.find("Arbelo"), std::string::npos) << "nothing of the sample's name\n" << shown;
    const std::string exe = Folder() + "/" + kProcess;
    ASSERT_TRUE(fs::exists(exe)) << r.out;
    // Starting the program directly shows that the installed copy runs; the log it writes is the
    // one file expected to survive the uninstall below.
    EXPECT_EQ(kittest::RunProcess({exe}, root).exitCode, 0);

    const std::string entry = root + "/share/applications/" + kId + ".desktop";
    ASSERT_TRUE(fs::exists(entry));
    const auto valid = kittest::RunProcess({"/usr/bin/desktop-file-validate", entry}, root);
    EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
    // The path holds spaces, from "Lumen Works" and "Lumen Notes", so the desktop entry must quote
    // it or the command would be split at them.
    EXPECT_NE(kittest::ReadText(entry).find("Exec=\"" + exe + "\""), std::string::npos) << kittest::ReadText(entry);
    EXPECT_TRUE(fs::exists(root + "/share/icons/hicolor/64x64/apps/" + kId + ".png"));
    // SoftWareID=777 is the id MakeSkin wrote into the skin, so this line in the log shows the
    // brand's id reaching the server.
    EXPECT_NE(nginx.AccessLog().find("GET /queryDownloaderV2?LanguageId=1033&SoftWareID=777&SiteID=1"),
              std::string::npos)
        << nginx.AccessLog();

    // Nothing of the sample's company in a path, key, entry or text the user sees.
    EXPECT_EQ(r.out.find("Corvalight"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("Corvalight"), std::string::npos) << r.err;
    for (const char* top : {"/Programs", "/share", "/state"}) {
        for (const auto& e : fs::recursive_directory_iterator(root + top)) {
            EXPECT_EQ(e.path().string().find("Corvalight"), std::string::npos) << e.path();
            // Pictures are not text, and the program file is the sample's own binary, which may
            // name its company; both are checked by path only.
            if (e.is_regular_file() && e.path().extension() != ".png" && e.path().filename() != kProcess) {
                EXPECT_EQ(kittest::ReadText(e.path()).find("Corvalight"), std::string::npos) << e.path();
            }
        }
    }
    // The registry store: the test's own, root's included (its XDG_STATE_HOME).
    const std::string store = root + "/state/online-installer/registry";
    const std::string registry = kittest::ReadText(store + "/HKEY_LOCAL_MACHINE.json");
    EXPECT_NE(registry.find("\"" + Installer() + ":*:Enabled:Lumen Works_steup1.0.0.1\""), std::string::npos)
        << "the firewall entry is named after the company\n"
        << registry;
    // The four backslashes in the literal are two in the file, and two are JSON's escape for the
    // single separator in the key.
    EXPECT_NE(registry.find("\"SOFTWARE\\\\Lumen Works\\\\Downloader2.5.0\""), std::string::npos) << registry;

    // The uninstaller gets the same HOME and OI_SETUP_DATA_HOME as the install, so that it looks
    // for the entry and the icon where they were put.
    const std::vector<std::string> env = {"HOME=" + root + "/home", "PATH=/usr/bin:/bin",
                                          "OI_SETUP_DATA_HOME=" + root + "/share"};
    const auto removed = kittest::RunProcess({Folder() + "/uninstall"}, root, &env);
    EXPECT_EQ(removed.exitCode, 0) << removed.err;
    // What the product wrote when it ran is the user's, and stays.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(Folder())) left.push_back(e.path().filename());
    // Comparing the whole listing also proves that the program and the uninstaller itself are
    // gone, not just that the log is still there.
    EXPECT_EQ(left, std::vector<std::string>{"launches.log"});
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(fs::exists(root + "/share/icons/hicolor/64x64/apps/" + kId + ".png"));
}

// The branded program trusts the maker's CA only: the sample's CA, which
// signs the sample package, is no anchor of this product.
TEST_F(BrandedProduct, RefusesAPackageSignedByTheSampleProductsCa) {
    const std::string samplePki = fs::path(SAMPLE_PACKAGE_CA_FILE).parent_path();
    // Only the package's signer changes. The server certificate is still one the brand knows, so
    // the query and the download succeed and the signature is what stops the install.
    Sign(samplePki + "/signer.pem", samplePki + "/signer.key");
    Brand(pki.caFile);
    const auto r = Install();
    EXPECT_NE(r.exitCode, 0) << r.out;
    EXPECT_FALSE(fs::exists(Folder() + "/" + kProcess)) << r.out;
    EXPECT_NE(nginx.AccessLog().find("GET /packages/1.0.0/"), std::string::npos) << "it was downloaded, then refused";
}

TEST_F(BrandedProduct, RefusesAnAnswerOverACertificateItsBrandDoesNotKnow) {
    // The reverse of the test above: the package is properly signed, but the brand's CaFile names
    // a CA that did not issue nginx's certificate. The TLS handshake fails, so the query never
    // reaches the access log.
    Brand(pki.otherCaFile);
    const auto r = Install();
    EXPECT_NE(r.exitCode, 0) << r.out;
    EXPECT_FALSE(fs::exists(Folder() + "/" + kProcess)) << r.out;
    EXPECT_EQ(nginx.AccessLog().find("/queryDownloaderV2"), std::string::npos) << nginx.AccessLog();
}

// check, against the kit's own tree as nginx serves it: every line ok, and
// the installer it rehearses then installs.
TEST_F(BrandedProduct, CheckPassesAgainstThePublishedTree) {
    Brand(pki.caFile);
    const auto c = Check();
    EXPECT_EQ(c.exitCode, 0) << c.out << c.err;
    const std::string host = "127.0.0.1:" + std::to_string(nginx.Port());
    // The vector type is spelled out because the list mixes std::string and plain literals, from
    // which a range-for could not deduce an element type. Several entries are just the start of a
    // line, as find accepts any text after them. The region service gives a warning, which leaves
    // the exit code at 0.
    for (const std::string& line : std::vector<std::string>{
             "ok   update query, package type 1 [" + host + "]: Lumen Notes 1.0.0 at " + nginx.BaseUrl() +
                 "/packages/1.0.0/LumenNotes_setup.exe",
             "ok   update query, package type 2 [" + host + "]: ",
             "ok   package " + nginx.BaseUrl() + "/packages/1.0.0/LumenNotes_setup.exe [" + host +
                 "]: ranges served, MD5 as answered, signed by CN=Lumen Works,O=Lumen Works, names Lumen Notes",
             "ok   service-address file [" + host + "]: " + nginx.BaseUrl(), "ok   collector: not used",
             "warn region service [127.0.0.1:1]: no connection to 127.0.0.1:1",
             Installer() + ": a user would install Lumen Notes"})
        EXPECT_NE(c.out.find(line), std::string::npos) << line << "\n" << c.out;
    EXPECT_EQ(c.out.find("FAIL"), std::string::npos) << c.out;
    const std::string log = nginx.AccessLog();
    // The space after SiteID=1 ends the URL in the log. Without it the query for package type 2,
    // which begins the same way, would satisfy this check too.
    EXPECT_NE(log.find("GET /queryDownloaderV2?LanguageId=1033&SoftWareID=777&SiteID=1 "), std::string::npos) << log;
    EXPECT_NE(log.find("GET /queryDownloaderV2?LanguageId=1033&SoftWareID=777&SiteID=1&package_type=2 "),
              std::string::npos)
        << log;
    // Status 206 is partial content, so the package was asked for with a Range header and nginx
    // honoured it.
    EXPECT_NE(log.find("\"GET /packages/1.0.0/LumenNotes_setup.exe HTTP/1.1\" 206"), std::string::npos) << log;
}

// Each mistake a maker can still make once brand and publish have accepted
// the files is one FAIL line naming the host and the cause, and exit 1.
TEST_F(BrandedProduct, CheckNamesEachMistakeThatWouldReachUsers) {
    const std::string samplePki = fs::path(SAMPLE_PACKAGE_CA_FILE).parent_path();
    const std::string host = "127.0.0.1:" + std::to_string(nginx.Port());
    const std::string signer = root + "/keys/signer.pem", key = root + "/keys/signer.key";
    // make puts the server or the installer into the faulty state; line is the part of check's
    // output that must then appear, cut short where the rest can vary.
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string line;
    };
    const Case cases[] = {
        {"the skin's Downloader_id is not the published one",
         [&] {
             // The skin is changed just for this one Brand and put back straight after, since
             // later cases brand from the same folder and need 777 again.
             Replace(root + "/skin/configure/configure.xml", "\"777\"", "\"778\"");
             Brand(pki.caFile);
             Replace(root + "/skin/configure/configure.xml", "\"778\"", "\"777\"");
         },
         "FAIL update query, package type 1 [" + host + "]: HTTP 404: Downloader_id 778 is not published"},
        {"a mistyped host", [&] { Brand(pki.caFile, "locahost.invalid"); },
         "FAIL update query, package type 1 [locahost.invalid]: DNS: locahost.invalid does not resolve"},
        {"a server certificate of a CA the brand does not know", [&] { Brand(pki.otherCaFile); },
         "FAIL update query, package type 1 [" + host + "]: TLS: "},
        {"a package signed under another CA",
         [&] {
             Sign(samplePki + "/signer.pem", samplePki + "/signer.key");
             Brand(pki.caFile);
         },
         "]: signature refused: signed by a certificate the CA did not issue (against the brand's --ca)"},
        {"a package changed on the server",
         [&] {
             Sign(signer, key);
             Brand(pki.caFile);
             // Appends one byte after publishing, so the answer still carries the MD5 of the
             // shorter file. Brand does not touch the tree, so the order of the two does not
             // matter, but Sign has to come first because it rebuilds the tree.
             std::ofstream(Tree() + "/packages/1.0.0/LumenNotes_setup.exe", std::ios::app) << "x";
         },
         "]: MD5 "},
        {"an older release",
         [&] {
             // The version comes from the package and the answer together, 0.9.0 in both, while
             // the brand keeps the 1.0.0 written by MakeSkin.
             MakePackage(root + "/old.exe", kName, "0.9.0");
             Sign(signer, key, root + "/old.exe", kName, "0.9.0");
             Brand(pki.caFile);
         },
         "]: refused: the package is version 0.9.0, older than 1.0.0, the installer's brand"},
        {"another product's package",
         [&] {
             MakePackage(root + "/zeta.exe", "Zeta Notes", "1.0.0");
             Sign(signer, key, root + "/zeta.exe", "Zeta Notes");
             Brand(pki.caFile);
         },
         "]: refused: the package is of \"Zeta Notes\", not of \"Lumen Notes\", the installer's brand"},
    };
    // The cases share one tree and one installer and run in order, each undoing what the one
    // before left. After the package signed under another CA, the next case signs with the maker's
    // key again; its appended byte then vanishes when the older release is published anew. A new
    // case must likewise sign and brand whatever it depends on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const auto r = Check();
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << c.line << "\n" << r.out;
        EXPECT_NE(r.out.find(Installer() + ": a user would not install Lumen Notes"), std::string::npos) << r.out;
    }
}

// The installer itself refuses a kit package that verifies but is another
// product's, or older than its brand: a server cannot hand users either.
TEST_F(BrandedProduct, RefusesASignedPackageOfAnotherProductOrAnOlderRelease) {
    const std::string signer = root + "/keys/signer.pem", key = root + "/keys/signer.key";
    // One brand serves both installs, as only the server's offer changes between them.
    Brand(pki.caFile);
    MakePackage(root + "/old.exe", kName, "0.9.0");
    Sign(signer, key, root + "/old.exe", kName, "0.9.0");
    auto r = Install();
    EXPECT_NE(r.exitCode, 0) << r.out;
    EXPECT_FALSE(fs::exists(Folder() + "/" + kProcess)) << r.out;

    MakePackage(root + "/zeta.exe", "Zeta Notes", "1.0.0");
    Sign(signer, key, root + "/zeta.exe", "Zeta Notes");
    r = Install();
    EXPECT_NE(r.exitCode, 0) << r.out;
    // This looks in a folder named after Zeta Notes, because an install that took its name from
    // the package would not show up in Folder().
    EXPECT_FALSE(fs::exists(root + "/Programs/" + kCompany + "/Zeta Notes/" + kProcess)) << r.out;
    // The first install was offered 0.9.0 from a tree holding nothing else, so a request for the
    // 1.0.0 path belongs to the second.
    EXPECT_NE(nginx.AccessLog().find("GET /packages/1.0.0/LumenNotes_setup.exe"), std::string::npos)
        << "it was downloaded, then refused";
}

}  // namespace
