#include "config/WorkFiles.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "config/CConfigure.h"
#include "fakes/FakeOs.h"

namespace fs = std::filesystem;

TEST(WorkFilesTest, NamesFromTheExtraDownloadAddress) {
    struct Row {
        const char* url;
        const char* base;
        const char* withVersion;
        const char* withTimestamp;
    } rows[] = {
        {"https://d.example/a/Arbelo_setup.exe", "Arbelo_setup", "Arbelo_setup_3.2.1.exe",
         "Arbelo_setup_20261215083000123.exe"},
        // two dots: base name stops at the first, file name at the last
        {"https://d.example/a/Arbelo.Reader.exe", "Arbelo", "Arbelo.Reader_3.2.1.exe",
         "Arbelo.Reader_20261215083000123.exe"},
        {"https://d.example/a/Arbelo.apk", "Arbelo", "Arbelo_3.2.1.apk", "Arbelo_20261215083000123.apk"},
        {"https://d.example/a/Arbelo.EXE", "Arbelo", "Arbelo_3.2.1.apk", "Arbelo_20261215083000123.apk"},  // exact case
        {"https://d.example/a/Arbelo", "Product", "Arbelo_3.2.1.apk", "Arbelo_20261215083000123.apk"},     // no dot
        {"Arbelo.exe", "Product", "Arbelo_3.2.1.exe", "Arbelo_20261215083000123.exe"},                     // no slash
        {"", "Product", "_3.2.1.apk", "_20261215083000123.apk"},
    };
    CConfigure config;
    config.Update([](ConfigureFields& f) { f.softwareVersion = "3.2.1"; });
    for (const auto& r : rows) {
        SCOPED_TRACE(r.url);
        WorkFiles files(r.url, "Product", config, "20261215083000123");
        EXPECT_EQ(files.GetPackageBaseName(), r.base);
        EXPECT_EQ(files.GetPackageFileName(true), r.withVersion);
        EXPECT_EQ(files.GetPackageFileName(false), r.withTimestamp);
    }
}

TEST(WorkFilesTest, FoldersAndPackageDeletion) {
    fakes::FakeOs os;
    CConfigure config;
    config.Update([](ConfigureFields& f) { f.softwareVersion = "3.2.1"; });

    config.Update([](ConfigureFields& f) { f.extraDownloadUrl = "https://d.example/Arbelo_setup.exe"; });
    WorkFiles exe("https://d.example/Arbelo_setup.exe", "Arbelo", config, "1");
    EXPECT_EQ(exe.PrepareWorkFolder(), os.folders.temp + "/Arbelo_setup");
    EXPECT_TRUE(fs::is_directory(os.folders.temp + "/Arbelo_setup"));

    config.Update([](ConfigureFields& f) { f.extraDownloadUrl = "https://d.example/Arbelo_setup.apk"; });
    // Same base name as the .exe, so both objects work in one folder.
    WorkFiles apk("https://d.example/Arbelo_setup.apk", "Arbelo", config, "1");
    EXPECT_EQ(apk.PrepareWorkFolder(), os.folders.temp + "/Arbelo_setup")
        << "download-only packages keep their log and banners private too";
    // The mask drops the special bits, leaving mode 0700 to compare.
    EXPECT_EQ(fs::status(os.folders.temp + "/Arbelo_setup").permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(apk.DownloadOnlyPackagePath(), os.folders.download + "/Arbelo_setup_3.2.1.apk");

    std::string folder;
    ASSERT_TRUE(exe.GetDownloadFolder(folder));
    // This path ends in a slash, unlike PrepareWorkFolder's, so the file name is appended
    // directly.
    EXPECT_EQ(folder, os.folders.temp + "/Arbelo_setup/");
    const std::string package = folder + "Arbelo_setup_3.2.1.exe";
    std::ofstream(package) << "x";
    std::ofstream(package + ".xml") << "x";
    std::ofstream(package + ".db") << "x";
    // The config holds the .apk address by now; the .exe name still comes from the address this
    // object was built with.
    exe.DeletePackageFiles();
    EXPECT_FALSE(fs::exists(package));
    EXPECT_FALSE(fs::exists(package + ".xml"));
    EXPECT_TRUE(fs::exists(package + ".db")) << "the record file stays";

    fs::remove_all(os.folders.temp);
    // A plain file in place of the parent makes folder creation fail even for root, which
    // permission bits would not.
    std::ofstream(os.folders.temp) << "not a folder";
    EXPECT_FALSE(exe.GetDownloadFolder(folder)) << "the folder cannot be made";
}

TEST(WorkFilesTest, DownloadOnlyPackageMovesIntoTheDownloadFolder) {
    fakes::FakeOs os;
    CConfigure config;
    config.Update([](ConfigureFields& f) { f.softwareVersion = "3.2.1"; });
    WorkFiles apk("https://d.example/Arbelo.apk", "Arbelo", config, "1");
    const std::string work = apk.PrepareWorkFolder();
    const std::string package = work + "/Arbelo_3.2.1.apk";
    const std::string saved = os.folders.download + "/Arbelo_3.2.1.apk";

    std::ofstream(package) << "first";
    EXPECT_EQ(apk.DeliverDownloadOnlyPackage(package), saved) << "the missing folder is made";
    EXPECT_FALSE(fs::exists(package));

    // A link planted where the file goes is replaced, never written through.
    const std::string victim = os.root + "/victim";
    std::ofstream(victim) << "untouched";
    // create_symlink fails on an existing name, so the first delivery has to go.
    fs::remove(saved);
    fs::create_symlink(victim, saved);
    std::ofstream(package) << "second";
    EXPECT_EQ(apk.DeliverDownloadOnlyPackage(package), saved);
    EXPECT_FALSE(fs::is_symlink(saved));
    std::string text;
    std::ifstream(saved) >> text;
    EXPECT_EQ(text, "second");
    std::ifstream(victim) >> text;
    EXPECT_EQ(text, "untouched");

    fs::permissions(os.folders.download, fs::perms::all);  // others could swap the file
    std::ofstream(package) << "third";
    // Refusal is reported as an empty path, where success returned the new one.
    EXPECT_EQ(apk.DeliverDownloadOnlyPackage(package), "");
    EXPECT_TRUE(fs::exists(package)) << "stays private when it cannot be delivered";
}

// The folders a start made come back deepest first, only while empty, and
// a flow's late clean-up leaves alone what a later start (a retry) took over.
TEST(WorkFilesTest, MadeFoldersAreTakenBackByTheirOwnStartOnly) {
    fakes::FakeOs os;
    CConfigure config;
    WorkFiles files("https://d.example/Arbelo.exe", "Arbelo", config, "1");
    const WorkFiles copy = files;
    const std::string vendor = os.folders.programFiles + "/Corvalight", product = vendor + "/Arbelo";
    int first = 0, second = 0;
    ASSERT_TRUE(files.MakeInstallFolder(product, first));
    // The copy makes nothing, yet its start takes over both folders recorded by the first one,
    // which is why only the second number removes them below.
    ASSERT_TRUE(copy.MakeInstallFolder(product, second)) << "a retry finds the folder there";
    EXPECT_NE(first, second);
    EXPECT_EQ(files.LastStart(), second) << "copies share one record";
    EXPECT_TRUE(files.RemoveMadeFolders(first).empty()) << "the first start's flow ends after the retry began";
    EXPECT_TRUE(fs::is_directory(product));
    EXPECT_EQ(files.RemoveMadeFolders(second), (std::vector<std::string>{product, vendor}));
    EXPECT_TRUE(fs::is_directory(os.folders.programFiles)) << "there before";
    EXPECT_TRUE(files.RemoveMadeFolders().empty()) << "forgotten once taken back";

    int third = 0;
    // All three levels are new again, as the vendor and product folders were removed above.
    ASSERT_TRUE(files.MakeInstallFolder(product + "/Sub", third));
    std::ofstream(product + "/kept.txt") << "x";
    // Only "Sub" is empty. Product holds the file and vendor holds product, so the walk up ends
    // there.
    EXPECT_EQ(files.RemoveMadeFolders(), (std::vector<std::string>{product + "/Sub"})) << "what holds a file stays";
    EXPECT_TRUE(fs::exists(product + "/kept.txt"));
}
