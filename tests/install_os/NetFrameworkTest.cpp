#include "platform/NetFramework.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "LogCapture.h"
#include "fakes/FakeOs.h"
#include "platform/Registry.h"

namespace {

TEST(NetFrameworkTest, RequirementFileAgainstTheInstalledVersion) {
    struct Row {
        const char* what;
        std::optional<std::string> file;       // NetFrameCheck.db, absent when nothing
        std::optional<std::string> installed;  // the registry's Version
        std::string needed;
        bool willShow;
    };
    const Row rows[] = {
        {"newer needed", "[Settings]\nNetFrameworkVersion=4.8\n[Text]\nTitle=x\n", "4.7.03062", "4.8\n", true},
        {"already there", "[Settings]\nNetFrameworkVersion=4.8\n[Text]\n", "4.8.04084", "4.8\n", false},
        {"equal", "[Settings]\nNetFrameworkVersion=4.8\n", "4.8", "4.8\n", false},
        {"installed is higher early", "[Settings]\nNetFrameworkVersion=4.6.2\n", "5.0", "4.6.2\n", false},
        {"key after the text section", "[Settings]\nTitle=x\n[Text]\nNetFrameworkVersion=4.8\n", "4.0", "", false},
        {"byte order mark and CR LF", "\xEF\xBB\xBF[Settings]\r\nNetFrameworkVersion=4.8\r\n[Text]\r\n", "4.7.03062",
         "4.8\n", true},
        {"last line without line end", "[Settings]\nNetFrameworkVersion=4.6.2", "4.6.1", "4.6.2", true},
        {"key outside the section is ignored", "NetFrameworkVersion=9\n[Settings]\nNetFrameworkVersion=4.5\n", "4.6",
         "4.5\n", false},
        {"key must match exactly", "[Settings]\nNetFrameworkVersion =4.8\n=4.8\nnetframeworkversion=4.8\n", "1", "",
         false},
        {"nothing installed counts as 0.0.0.0", "[Settings]\nNetFrameworkVersion=4.8\n", std::nullopt, "4.8\n", true},
        {"a version of 260 characters is not read", "[Settings]\nNetFrameworkVersion=4.8\n",
         "9." + std::string(258, '9'), "4.8\n", true},
        {"no file", std::nullopt, "4.0", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        fakes::FakeOs os;
        const std::string folder = os.root + "/product";
        std::filesystem::create_directories(folder);
        if (row.file) std::ofstream(folder + "/NetFrameCheck.db", std::ios::binary) << *row.file;
        if (row.installed) {
            ASSERT_TRUE(os.registry.CreateKey(platform::Hive::LocalMachine, platform::kNetFrameworkKey));
            ASSERT_TRUE(os.registry.SetString(platform::Hive::LocalMachine, platform::kNetFrameworkKey, "Version",
                                              *row.installed));
        }
        EXPECT_EQ(platform::ReadNeededNetVersion(folder), row.needed);
        testlog::LogCapture log;
        EXPECT_EQ(platform::WillShowNetFrameCheck(folder), row.willShow);
        if (!row.needed.empty())
            EXPECT_TRUE(log.Contains(" LocalNetFrame: " + platform::GetInstalledNetVersion() +
                                     ", NeedNetFrame: " + row.needed));
        else EXPECT_TRUE(log.Lines().empty());
    }
}

TEST(NetFrameworkTest, VersionsAreFourNumbers) {
    using V = std::array<long, 4>;
    struct Row {
        const char* text;
        V version;
    };
    const Row rows[] = {
        {"4.7.03062", {4, 7, 3062, 0}}, {"4.8\n", {4, 8, 0, 0}},  {"", {0, 0, 0, 0}},     {"1.2.3.4.5", {1, 2, 3, 4}},
        {"x.5", {0, 5, 0, 0}},          {" 7.-1", {7, -1, 0, 0}}, {"4..2", {4, 0, 2, 0}}, {"10a.3b", {10, 3, 0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(platform::ParseNetVersion(row.text), row.version);
    }
}

}  // namespace
