#include "config/LogSetup.h"

#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "fakes/FakeOs.h"
#include "log/Log.h"

using namespace FuntionImpl;

TEST(LogSetupTest, RunTimestampHasSeventeenDigitsOfLocalTime) {
    std::tm t{};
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
    const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3}--\[Thread\]\(\d+\)  Downloader version: 7, 64Bit: 1\n)");
    EXPECT_TRUE(std::regex_search(ss.str(), line)) << ss.str();
}
