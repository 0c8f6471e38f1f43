#include "config/TestSettings.h"

#include <unistd.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "config/Settings.h"
#include "../install_os/LogCapture.h"
#include "fakes/FakeOs.h"

using namespace FuntionImpl;

TEST(TestSettingsTest, AFlagIsOnOnlyForTheValueOne) {
    fakes::FakeOs os;
    EXPECT_FALSE(IsAutoRun()) << "no file";
    struct Row {
        const char* text;
        bool on;
    } rows[] = {
        {"[Settings]\nAutoRun=1\n", true},
        {"[Settings]\r\nAutoRun = 1\r\n", true},        // blanks and CR LF
        {"[settings]\nautorun=1\n", true},              // names compare without case
        {"\xEF\xBB\xBF[Settings]\nAutoRun=1\n", true},  // byte order mark
        {"[Settings]\nAutoRun=1abc\n", true},           // leading digits, as Windows reads them
        {"[Settings]\nAutoRun=2\n", false},
        {"[Settings]\nAutoRun=true\n", false},
        {"[Settings]\nAutoRun=0\n", false},
        {"[Settings]\nAutoRun=\n", false},
        {"[Other]\nAutoRun=1\n", false},      // wrong section
        {"[Settings]\n;AutoRun=1\n", false},  // comment
        {"AutoRun=1\n", false},               // no section
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        os.WriteTestSettings(r.text);
        ReloadTestSettings();
        EXPECT_EQ(IsAutoRun(), r.on);
    }
}

TEST(TestSettingsTest, EveryReaderReadsItsOwnKeyAndAReloadRereadsTheFile) {
    fakes::FakeOs os;
    os.WriteTestSettings("[Settings]\nTestEnv=1\nReplacePackage=1\nFullLog=1\nSkipLimit=1\n");
    EXPECT_TRUE(IsTestEnv());
    EXPECT_TRUE(IsReplacePackage());
    EXPECT_TRUE(IsFullLog());
    EXPECT_TRUE(IsSkipLimit());
    EXPECT_FALSE(IsAutoRun());
    os.WriteTestSettings("[Settings]\nTestEnv=0\n");
    EXPECT_TRUE(IsTestEnv()) << "read once, kept until a reload";
    ReloadTestSettings();
    EXPECT_FALSE(IsTestEnv()) << "the reload reads the new file";
    // The new file has no SkipLimit line at all, so a flag must fall back to off when its key
    // disappears.
    EXPECT_FALSE(IsSkipLimit());
}

TEST(TestSettingsTest, UnreadableFileTurnsEveryFlagOff) {
    fakes::FakeOs os;
    std::filesystem::create_directory(TestSettingsPath());  // a folder where the file should be
    EXPECT_FALSE(IsTestEnv());
    EXPECT_EQ(config::Settings::Get(config::Settings::kUpdateHost), "update.corvalight.com");
}

TEST(TestSettingsTest, EndpointsSectionOverridesSettings) {
    fakes::FakeOs os;
    // With no file the built-in values show through. Only their lengths are pinned, 16 and 12
    // characters.
    EXPECT_EQ(config::Settings::Get(config::Settings::kDataSignKey).size(), 16u);
    EXPECT_EQ(config::Settings::Get(config::Settings::kGa4MeasurementId).size(), 12u);
    os.WriteTestSettings("[Settings]\nTestEnv=1\n[Endpoints]\nUpdateHost=127.0.0.1:4567\nCaFile=/tmp/ca.pem\n");
    ReloadTestSettings();
    EXPECT_EQ(config::Settings::Get(config::Settings::kUpdateHost), "127.0.0.1:4567");
    EXPECT_EQ(config::Settings::Get(config::Settings::kCaFile), "/tmp/ca.pem");
    EXPECT_EQ(config::Settings::Get(config::Settings::kAwsCdnHost), "dl-aws.corvalight.com") << "default kept";
    EXPECT_EQ(config::Settings::Get("NoSuchKey"), "");
    for (const auto& key : config::Settings::Keys()) {
        SCOPED_TRACE(key);
        // The two CA file keys are exempt: an empty default is accepted for them, while one for
        // another key fails here.
        if (key != config::Settings::kCaFile && key != config::Settings::kSignerCaFile) {
            EXPECT_FALSE(config::Settings::Default(key).empty());
        }
    }
}

TEST(TestSettingsTest, AFileOthersCouldHaveWrittenIsIgnoredWhole) {
    namespace fs = std::filesystem;
    fakes::FakeOs os;
    const std::string path = TestSettingsPath();
    const std::string text = "[Settings]\nTestEnv=1\n[Endpoints]\nUpdateHost=127.0.0.1:4567\n";
    struct Row {
        const char* what;
        std::function<bool()> plant;  // false: cannot be set up here
        std::string why;
    };
    const Row rows[] = {
        {"group-writable", [&] { return chmod(path.c_str(), 0664) == 0; }, "writable by group or others (mode 0664)"},
        {"writable by others", [&] { return chmod(path.c_str(), 0606) == 0; },
         "writable by group or others (mode 0606)"},
        {"owned by another user", [&] { return geteuid() == 0 && chown(path.c_str(), 4321, 4321) == 0; },
         "owned by uid 4321, not by us"},
        {"a link to a good file",
         [&] {
             fs::rename(path, path + ".real");
             fs::create_symlink(path + ".real", path);
             return true;
         },
         "a symbolic link"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::error_code ec;
        fs::remove(path, ec);
        os.WriteTestSettings(text);
        ReloadTestSettings();
        ASSERT_TRUE(IsTestEnv()) << "a file of ours, mode 0644, counts";
        if (!row.plant()) {
            GTEST_LOG_(INFO) << "skipped: " << row.what << " needs root";
            continue;
        }
        testlog::LogCapture log;
        ReloadTestSettings();
        EXPECT_FALSE(IsTestEnv());
        EXPECT_EQ(config::Settings::Get(config::Settings::kUpdateHost), "update.corvalight.com");
        EXPECT_TRUE(log.Contains(" Test settings file ignored, " + path + ": " + row.why))
            << (log.Lines().empty() ? "" : log.Lines()[0]);
        EXPECT_EQ(log.Lines().size(), 1u) << "one line, however often it is read";
    }
}
