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
        {"https://d.example/a/Arbelo", "Product", "Arbelo_3.2.1.apk", "Arbelo_20261215083000123.apk"},   // no dot
        {"Arbelo.exe", "Product", "Arbelo_3.2.1.exe", "Arbelo_20261215083000123.exe"},                   // no slash
        {"", "Product", "_3.2.1.apk", "_20261215083000123.apk"},
    };
    CConfigure config;
    config.SetSoftwareVersion("3.2.1");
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
    config.SetSoftwareVersion("3.2.1");

    config.SetExtraDownloadUrl("https://d.example/Arbelo_setup.exe");
    WorkFiles exe("https://d.example/Arbelo_setup.exe", "Arbelo", config, "1");
    EXPECT_EQ(exe.PrepareWorkFolder(), os.folders.temp + "/Arbelo_setup");
    EXPECT_TRUE(fs::is_directory(os.folders.temp + "/Arbelo_setup"));

    config.SetExtraDownloadUrl("https://d.example/Arbelo_setup.apk");
    WorkFiles apk("https://d.example/Arbelo_setup.apk", "Arbelo", config, "1");
    EXPECT_EQ(apk.PrepareWorkFolder(), os.folders.desktop + "/Arbelo_setup") << "non-exe packages work on the Desktop";

    std::string folder;
    ASSERT_TRUE(exe.GetDownloadFolder(folder));
    EXPECT_EQ(folder, os.folders.temp + "/Arbelo_setup/");
    const std::string package = folder + "Arbelo_setup_3.2.1.exe";
    std::ofstream(package) << "x";
    std::ofstream(package + ".xml") << "x";
    std::ofstream(package + ".db") << "x";
    exe.DeletePackageFiles();
    EXPECT_FALSE(fs::exists(package));
    EXPECT_FALSE(fs::exists(package + ".xml"));
    EXPECT_TRUE(fs::exists(package + ".db")) << "the record file stays";

    fs::remove_all(os.folders.temp);
    std::ofstream(os.folders.temp) << "not a folder";
    EXPECT_FALSE(exe.GetDownloadFolder(folder)) << "the folder cannot be made";
}
