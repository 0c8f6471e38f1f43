#include "platform/FileRegistry.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <json/json.h>

#include "fakes/FakeOs.h"

using platform::FileRegistry;
using platform::Hive;

namespace {
const char* kKey = "SOFTWARE\\Corvalight\\Downloader2.5.0";

// Binary mode keeps the bytes exact for comparison with planted text. A file that cannot be opened
// gives an empty string, so a missing .damaged file shows up as a failed comparison.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

TEST(FileRegistryTest, KeysAndValueNamesAreCaseInsensitive) {
    fakes::TempDir dir;
    FileRegistry reg(dir.path());
    EXPECT_FALSE(reg.SetString(Hive::LocalMachine, kKey, "GA_PC", "1")) << "a value needs its key";
    ASSERT_TRUE(reg.CreateKey(Hive::LocalMachine, kKey));
    ASSERT_TRUE(reg.SetString(Hive::LocalMachine, kKey, "GA_PC", "1"));

    EXPECT_EQ(reg.GetString(Hive::LocalMachine, "software\\corvalight\\DOWNLOADER2.5.0", "ga_pc"), "1");
    // Leading, doubled and trailing backslashes drop out, which leaves the same three levels as
    // kKey.
    EXPECT_EQ(reg.GetString(Hive::LocalMachine, "\\Software\\\\Corvalight\\Downloader2.5.0\\", "GA_PC"), "1");
    EXPECT_TRUE(reg.KeyExists(Hive::LocalMachine, "software\\corvalight")) << "parents are created";
    EXPECT_FALSE(reg.GetString(Hive::CurrentUser, kKey, "GA_PC")) << "hives are separate";

    // This replaces the value instead of adding a second one, so the single delete below, in a
    // third spelling, leaves nothing to read.
    ASSERT_TRUE(reg.SetString(Hive::LocalMachine, kKey, "ga_pc", "2"));
    EXPECT_EQ(reg.GetString(Hive::LocalMachine, kKey, "GA_PC"), "2") << "same value, other case";
    EXPECT_TRUE(reg.DeleteValue(Hive::LocalMachine, kKey, "Ga_Pc"));
    EXPECT_FALSE(reg.GetString(Hive::LocalMachine, kKey, "GA_PC"));
}

TEST(FileRegistryTest, MultiStringsAndTypesStayApart) {
    fakes::TempDir dir;
    FileRegistry reg(dir.path());
    const std::string key = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
    ASSERT_TRUE(reg.CreateKey(Hive::LocalMachine, key));
    // The empty middle entry has to survive: a format that ended the list at the first empty
    // string would give back one entry of the three.
    const std::vector<std::string> pending = {"\\??\\/opt/a", "", "\\??\\/opt/b"};
    ASSERT_TRUE(reg.SetMultiString(Hive::LocalMachine, key, "PendingFileRenameOperations", pending));
    EXPECT_EQ(reg.GetMultiString(Hive::LocalMachine, key, "PendingFileRenameOperations"), pending);
    EXPECT_FALSE(reg.GetString(Hive::LocalMachine, key, "PendingFileRenameOperations")) << "REG_SZ read of a multi";
}

TEST(FileRegistryTest, DamagedFileReadsEmptyAndIsKeptAside) {
    fakes::TempDir dir;
    FileRegistry reg(dir.path());
    const std::string file = reg.HiveFile(Hive::CurrentUser);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // next read.
    std::ofstream(file) << "{ \"keys\": { broken";
    EXPECT_FALSE(reg.KeyExists(Hive::CurrentUser, "Software"));
    EXPECT_FALSE(reg.GetString(Hive::CurrentUser, "Software", "x"));

    // From here a new hive takes over the file name. The old bytes must be kept by then, and the
    // second write must not disturb the kept copy.
    ASSERT_TRUE(reg.CreateKey(Hive::CurrentUser, "Software\\Corvalight\\Waypointer"));
    ASSERT_TRUE(reg.SetString(Hive::CurrentUser, "Software\\Corvalight\\Waypointer", "Lang", "en_US"));
    EXPECT_EQ(ReadAll(file + ".damaged"), "{ \"keys\": { broken") << "the unreadable file is not thrown away";
    EXPECT_EQ(reg.GetString(Hive::CurrentUser, "Software\\Corvalight\\Waypointer", "Lang"), "en_US");
}

// Valid JSON of the wrong shape must neither throw nor be written over.
TEST(FileRegistryTest, HiveOfTheWrongShapeIsDamagedNotFatal) {
    const char* key = "Software\\Corvalight";
    // Each row breaks one level deeper: the root, the keys member, one key, its values, one value.
    // The key is stored in lower case, so a lookup of Software\Corvalight reaches the bad node.
    const std::vector<std::string> hives = {
        "[1, 2]",
        "{\"keys\": 5}",
        std::string("{\"keys\": {\"software\\\\corvalight\": 5}}"),
        std::string("{\"keys\": {\"software\\\\corvalight\": {\"values\": []}}}"),
        std::string("{\"keys\": {\"software\\\\corvalight\": {\"values\": {\"lang\": \"x\"}}}}"),
    };
    for (const auto& text : hives) {
        SCOPED_TRACE(text);
        fakes::TempDir dir;
        FileRegistry reg(dir.path());
        const std::string file = reg.HiveFile(Hive::CurrentUser);
        std::ofstream(file) << text;
        // One bad node condemns the whole hive: in the last two rows the key is present in the
        // text, yet it must read as absent.
        EXPECT_FALSE(reg.KeyExists(Hive::CurrentUser, key));
        EXPECT_FALSE(reg.GetString(Hive::CurrentUser, key, "Lang"));
        EXPECT_FALSE(reg.GetMultiString(Hive::CurrentUser, key, "Lang"));
        ASSERT_TRUE(reg.CreateKey(Hive::CurrentUser, key));
        ASSERT_TRUE(reg.SetString(Hive::CurrentUser, key, "Lang", "de_DE"));
        EXPECT_EQ(reg.GetString(Hive::CurrentUser, key, "Lang"), "de_DE");
        EXPECT_EQ(ReadAll(file + ".damaged"), text);
    }
}

TEST(FileRegistryTest, LeftoverTemporaryFileOfACrashedWriterIsIgnored) {
    fakes::TempDir dir;
    FileRegistry reg(dir.path());
    ASSERT_TRUE(reg.CreateKey(Hive::LocalMachine, kKey));
    ASSERT_TRUE(reg.SetString(Hive::LocalMachine, kKey, "GA_PC", "1"));
    // A writer that died after writing its temporary file but before the rename.
    std::ofstream(reg.HiveFile(Hive::LocalMachine) + ".tmp.99999.1") << "{\"keys\":{}}";
    // The leftover is valid JSON without keys, so GA_PC would vanish if a read, or the write that
    // follows, took it for the hive.
    EXPECT_EQ(reg.GetString(Hive::LocalMachine, kKey, "GA_PC"), "1");
    ASSERT_TRUE(reg.SetString(Hive::LocalMachine, kKey, "Other", "x"));
    EXPECT_EQ(reg.GetString(Hive::LocalMachine, kKey, "GA_PC"), "1");
}

// Two processes writing different values into the same hive at once: every
// value of both survives, because each change is a locked read-modify-write.
TEST(FileRegistryTest, SecondProcessWritingAtTheSameTimeLosesNothing) {
    fakes::TempDir dir;
    {
        FileRegistry reg(dir.path());
        ASSERT_TRUE(reg.CreateKey(Hive::LocalMachine, kKey));
    }
    constexpr int kWrites = 60;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FileRegistry reg(dir.path());
        bool ok = true;
        for (int i = 0; i < kWrites; ++i)
            ok &= reg.SetString(Hive::LocalMachine, kKey, "child" + std::to_string(i), "c");
        _exit(ok ? 0 : 1);
    }
    FileRegistry reg(dir.path());
    for (int i = 0; i < kWrites; ++i)
        EXPECT_TRUE(reg.SetString(Hive::LocalMachine, kKey, "parent" + std::to_string(i), "p"));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int i = 0; i < kWrites; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reg.GetString(Hive::LocalMachine, kKey, "parent" + std::to_string(i)), "p");
        EXPECT_EQ(reg.GetString(Hive::LocalMachine, kKey, "child" + std::to_string(i)), "c");
    }
}

// A writer killed at an arbitrary moment never leaves a file that reads as
// damaged, and no value written before its death is lost.
TEST(FileRegistryTest, WriterKilledMidWayLeavesAReadableHive) {
    fakes::TempDir dir;
    {
        FileRegistry reg(dir.path());
        ASSERT_TRUE(reg.CreateKey(Hive::LocalMachine, kKey));
        ASSERT_TRUE(reg.SetString(Hive::LocalMachine, kKey, "Stored", "before"));
    }
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipefd[0]);
        FileRegistry reg(dir.path());
        for (int i = 0;; ++i) {
            reg.SetString(Hive::LocalMachine, kKey, "v" + std::to_string(i % 50), std::string(200, 'x'));
            // The byte goes out after 21 writes (i from 0 to 20), and the loop has no end, so the
            // kill lands while the child is still writing.
            if (i == 20) (void)!write(pipefd[1], "x", 1);
        }
    }
    // With the parent's write end closed, a child that dies early makes the read return 0 instead
    // of blocking for good.
    close(pipefd[1]);
    char c;
    ASSERT_EQ(read(pipefd[0], &c, 1), 1) << "child made progress";
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(pipefd[0]);

    FileRegistry reg(dir.path());
    Json::Value root;
    // The file is parsed directly, before the registry reads it, because the registry would report
    // a torn hive merely as missing values.
    std::ifstream in(reg.HiveFile(Hive::LocalMachine));
    Json::CharReaderBuilder b;
    std::string err;
    ASSERT_TRUE(Json::parseFromStream(b, in, &root, &err)) << err;
    EXPECT_EQ(reg.GetString(Hive::LocalMachine, kKey, "Stored"), "before");
    EXPECT_FALSE(std::filesystem::exists(reg.HiveFile(Hive::LocalMachine) + ".damaged"));
}

// The hive's folder is ours alone, and a link planted in it leads nowhere:
// neither the hive nor its lock is opened through one.
TEST(FileRegistryTest, FolderIsPrivateAndLinksAreNotFollowed) {
    fakes::TempDir dir;
    const std::string folder = dir.path() + "/registry";
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms(0755));  // as an earlier version made it
    const std::string elsewhere = dir.path() + "/elsewhere.json";
    std::ofstream(elsewhere) << R"({"keys":{"k":{"path":"k","values":{"v":{"type":"REG_SZ","data":"PLANTED"}}}}})";
    FileRegistry reg(folder);
    std::filesystem::create_symlink(elsewhere, reg.HiveFile(Hive::CurrentUser));
    EXPECT_FALSE(reg.GetString(Hive::CurrentUser, "k", "v").has_value()) << "the planted hive was read";

    const std::string lockTarget = dir.path() + "/made-through-the-link";
    std::filesystem::create_symlink(lockTarget, reg.HiveFile(Hive::LocalMachine) + ".lock");
    EXPECT_FALSE(reg.CreateKey(Hive::LocalMachine, kKey));
    EXPECT_FALSE(std::filesystem::exists(lockTarget)) << "a file was made through the planted lock link";

    ASSERT_TRUE(reg.CreateKey(Hive::CurrentUser, kKey));
    EXPECT_TRUE(reg.SetString(Hive::CurrentUser, kKey, "GA_PC", "1"));
    EXPECT_EQ(reg.GetString(Hive::CurrentUser, kKey, "GA_PC"), "1");
    EXPECT_EQ(ReadAll(elsewhere).find("GA_PC"), std::string::npos) << "the link's target was written";
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0700));
}
