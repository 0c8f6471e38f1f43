#include "config/LogSetup.h"

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "config/TestSettings.h"
#include "fakes/FakeOs.h"
#include "log/Log.h"

using namespace FuntionImpl;

TEST(LogSetupTest, RunTimestampHasSeventeenDigitsOfLocalTime) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so this is 5 January. mktime takes the
    // fields as local time, which makes the expected digits hold in any time zone: fourteen for
    // date and time, then 042 for the milliseconds.
    t.tm_year = 2026 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = 9;
    t.tm_isdst = -1;
    auto when = std::chrono::system_clock::from_time_t(std::mktime(&t)) + std::chrono::milliseconds(42);
    EXPECT_EQ(MakeRunTimestamp(when), "20260105070809042");
    EXPECT_NE(MakeRunTimestamp(when), MakeRunTimestamp(when + std::chrono::milliseconds(1)))
        << "runs one millisecond apart get two files";
}

TEST(LogSetupTest, LogFileReplacesThePackageExtension) {
    EXPECT_EQ(MakeLogFilePath("/tmp/Arbelo_setup", "Arbelo_setup_20260105070809042.exe"),
              "/tmp/Arbelo_setup/Arbelo_setup_20260105070809042.log");
    EXPECT_EQ(MakeLogFilePath("/d/Arbelo", "Arbelo_20260105070809042.apk"), "/d/Arbelo/Arbelo_20260105070809042.log");
}

TEST(LogSetupTest, LinesGoToTheFileInTheProgramFormat) {
    fakes::TempDir dir;
    const std::string path = dir.path() + "/run.log";
    ConfigureLog(path);
    LOG(INFO) << " Downloader version: " << 7 << ", 64Bit: " << true;
    el::Loggers::getLogger("default")->flush();
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::regex line(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3}--\[Thread\]\(\d+\)  Downloader version: 7, 64Bit: 1\n)");
    EXPECT_TRUE(std::regex_search(ss.str(), line)) << ss.str();
}

namespace {
// Lines of a log file that contain text, once the logger has written them.
size_t CountInLogFile(const std::string& path, const std::string& text) {
    el::Loggers::getLogger("default")->flush();
    std::ifstream in(path);
    size_t count = 0;
    // The comparison adds 0 or 1, so a line counts once however often it holds the text.
    for (std::string line; std::getline(in, line);) count += line.find(text) != std::string::npos;
    return count;
}
}  // namespace

TEST(LogSetupTest, AnIgnoredTestSettingsFileIsToldInTheLogFileOncePerRun) {
    fakes::FakeOs os;
    fakes::TempDir dir;
    const std::string settings = TestSettingsPath();
    const std::string told = " Test settings file ignored, " + settings + ": writable by group or others (mode 0664)";
    ConfigureEarlyLog();
    os.WriteTestSettings("[Settings]\nTestEnv=1\n");
    ASSERT_EQ(chmod(settings.c_str(), 0664), 0);
    ReloadTestSettings();  // as at start-up: before the log file is known
    EXPECT_FALSE(IsTestEnv());

    struct Row {
        const char* what;
        std::function<void()> before;  // what happens before this log file opens
        size_t lines;
    };
    const Row rows[] = {
        {"the first log file of the run gets the line", [] {}, 1},
        {"a later one does not", [] {}, 0},
        // Read while a log file is open: the line went to that file already.
        {"read again with a log file open", [] { ReloadTestSettings(); }, 0},
        {"read again before any log file",
         [] {
             ConfigureEarlyLog();
             ReloadTestSettings();
         },
         1},
        {"a file that counts leaves nothing to tell",
         [&] {
             chmod(settings.c_str(), 0644);
             ConfigureEarlyLog();
             ReloadTestSettings();
         },
         0},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        row.before();
        const std::string path = dir.path() + "/run" + std::to_string(++n) + ".log";
        ConfigureLog(path);
        LOG(INFO) << " Downloader version: 7";
        EXPECT_EQ(CountInLogFile(path, told), row.lines);
        EXPECT_EQ(CountInLogFile(path, " Downloader version: 7"), 1u);
    }
    EXPECT_TRUE(IsTestEnv());
    ConfigureEarlyLog();
}
