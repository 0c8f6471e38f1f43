#include "platform/Folders.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "fakes/FakeOs.h"

TEST(FoldersTest, FoldersFollowTheEnvironment) {
    fakes::TempDir dir;
    fakes::FakeEnvironment env;
    platform::LinuxFolders folders(env);
    env.Set("HOME", dir.path());

    EXPECT_EQ(folders.TempFolder(), "/tmp");
    env.Set("TMPDIR", dir.path() + "/t/");
    EXPECT_EQ(folders.TempFolder(), dir.path() + "/t");

    EXPECT_EQ(folders.DesktopFolder(), dir.path() + "/Desktop");
    std::filesystem::create_directories(dir.path() + "/.config");
    std::ofstream(dir.path() + "/.config/user-dirs.dirs") << "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
    EXPECT_EQ(folders.DesktopFolder(), dir.path() + "/Schreibtisch");

    env.Set("XDG_RUNTIME_DIR", dir.path() + "/run");
    EXPECT_EQ(folders.RuntimeFolder(), dir.path() + "/run");

    if (geteuid() == 0) {
        EXPECT_EQ(folders.ProgramFilesFolder(), "/opt");
        EXPECT_EQ(folders.RegistryFolder(), "/var/lib/online-installer/registry");
    } else {
        EXPECT_EQ(folders.ProgramFilesFolder(), dir.path() + "/.local/opt");
        env.Set("XDG_STATE_HOME", dir.path() + "/state");
        EXPECT_EQ(folders.RegistryFolder(), dir.path() + "/state/online-installer/registry");
    }
    EXPECT_FALSE(folders.ExecutablePath().empty());
    EXPECT_EQ(folders.ExecutableDir(), std::filesystem::path(folders.ExecutablePath()).parent_path().string());
}

TEST(FoldersTest, MakeFoldersCreatesParentsAndReportsFailure) {
    fakes::TempDir dir;
    EXPECT_TRUE(platform::MakeFolders(dir.path() + "/a/b/c"));
    EXPECT_TRUE(platform::MakeFolders(dir.path() + "/a/b/c")) << "an existing folder is fine";
    std::ofstream(dir.path() + "/file") << "x";
    EXPECT_FALSE(platform::MakeFolders(dir.path() + "/file/sub"));
    EXPECT_FALSE(platform::MakeFolders(""));
}
