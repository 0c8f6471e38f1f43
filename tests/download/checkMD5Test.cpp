#include <gtest/gtest.h>

#include <filesystem>

#include "TestUtil.h"
#include "download/DownLoadImpl.h"
#include "fakes/FakeOs.h"

namespace {
constexpr const char* kAbc = "900150983cd24fb0d6963f7d28e17f72";    // MD5 of "abc"
constexpr const char* kEmpty = "d41d8cd98f00b204e9800998ecf8427e";  // MD5 of no data
}  // namespace

TEST(CheckMD5, DigestsAndRecordFile) {
    fakes::TempDir dir;
    const std::string file = dir.path() + "/setup.exe";
    dltest::WriteFile(file, "abc");
    struct Row {
        const char* name;
        std::string path, a, b, marker;
        int result;
        const char* record;  // expected record file, null: none
    } rows[] = {
        {"first digest", file, kAbc, "", "1.2.3", 1, "1.2.3###900150983cd24fb0d6963f7d28e17f72"},
        {"second digest", file, "0123", kAbc, "1.2.3", 1, "1.2.3###900150983cd24fb0d6963f7d28e17f72"},
        {"upper case never matches", file, "900150983CD24FB0D6963F7D28E17F72", "", "9", 0,
         "9###900150983cd24fb0d6963f7d28e17f72"},
        {"no match", file, kEmpty, "x", "", 0, nullptr},
        {"missing file has the empty digest", dir.path() + "/none", kEmpty, "", "v", 1,
         "v###d41d8cd98f00b204e9800998ecf8427e"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::filesystem::remove(r.path + ".db");
        EXPECT_EQ(CDownLoadImpl::checkMD5(r.path, r.a, r.b, r.marker), r.result);
        if (r.record) EXPECT_EQ(dltest::ReadFile(r.path + ".db"), r.record);
        else EXPECT_FALSE(std::filesystem::exists(r.path + ".db"));
    }
    EXPECT_TRUE(dltest::LogCapture::Get().Contains(" MD5 of file " + file + " is " + kAbc + ", result 1"));
}
