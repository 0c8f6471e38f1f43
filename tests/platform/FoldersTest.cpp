#include "platform/Folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "fakes/FakeOs.h"
#include "platform/PrivateFiles.h"

TEST(FoldersTest, FoldersFollowTheEnvironment) {
    fakes::TempDir dir;
    fakes::FakeEnvironment env;
    platform::LinuxFolders folders(env);
    env.Set("HOME", dir.path());

    env.Set("TMPDIR", dir.path() + "/t/");  // shared folders are never used
    if (geteuid() == 0) {
        EXPECT_EQ(folders.PrivateFolderPath(), "/var/cache/online-installer");
    } else {
        EXPECT_EQ(folders.TempFolder(), dir.path() + "/.cache/online-installer");
    }
    env.Set("XDG_CACHE_HOME", "relative/cache");
    EXPECT_NE(folders.PrivateFolderPath(), "relative/cache/online-installer") << "a relative value is invalid";
    // Root's too: a run as root with folders of its own keeps them.
    env.Set("XDG_CACHE_HOME", dir.path() + "/cache/");
    EXPECT_EQ(folders.TempFolder(), dir.path() + "/cache/online-installer");
    struct stat st {};
    ASSERT_EQ(lstat(folders.TempFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    EXPECT_EQ(folders.DesktopFolder(), dir.path() + "/Desktop");
    std::filesystem::create_directories(dir.path() + "/.config");
    std::ofstream(dir.path() + "/.config/user-dirs.dirs") << "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
    EXPECT_EQ(folders.DesktopFolder(), dir.path() + "/Schreibtisch");

    std::filesystem::create_directories(dir.path() + "/run");
    env.Set("XDG_RUNTIME_DIR", dir.path() + "/run");
    EXPECT_EQ(folders.RuntimeFolder(), dir.path() + "/run");

    if (geteuid() == 0) {
        EXPECT_EQ(folders.ProgramFilesFolder(), "/opt");
        EXPECT_EQ(folders.RegistryFolder(), "/var/lib/online-installer/registry");
    } else {
        EXPECT_EQ(folders.ProgramFilesFolder(), dir.path() + "/.local/opt");
    }
    env.Set("XDG_STATE_HOME", dir.path() + "/state");
    EXPECT_EQ(folders.RegistryFolder(), dir.path() + "/state/online-installer/registry");
    EXPECT_FALSE(folders.ExecutablePath().empty());
    EXPECT_EQ(folders.ExecutableDir(), std::filesystem::path(folders.ExecutablePath()).parent_path().string());
}

// The download folder as `xdg-user-dir DOWNLOAD` finds it, with ~/Downloads
// when user-dirs.dirs names none.
TEST(FoldersTest, DownloadFolderFollowsUserDirs) {
    fakes::TempDir dir;
    fakes::FakeEnvironment env;
    platform::LinuxFolders folders(env);
    const std::string home = dir.path() + "/home";
    std::filesystem::create_directories(home + "/.config");
    std::filesystem::create_directories(dir.path() + "/config");
    env.Set("HOME", home);
    struct Row {
        const char* what;
        std::optional<std::string> configHome;  // XDG_CONFIG_HOME; unset when none
        std::optional<std::string> userDirs;    // the file in that config folder; none when unset
        std::string expected;
    } rows[] = {
        {"no file", std::nullopt, std::nullopt, home + "/Downloads"},
        {"the file names no download folder", std::nullopt, "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", home + "/Downloads"},
        {"below home", std::nullopt,
         "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
         "XDG_DOWNLOAD_DIR=\"$HOME/T\u00e9l\u00e9chargements\"\n",
         home + "/T\u00e9l\u00e9chargements"},
        {"absolute, with a trailing slash", std::nullopt, "XDG_DOWNLOAD_DIR=\"/srv/incoming/\"\n", "/srv/incoming"},
        {"shell escapes", std::nullopt, "XDG_DOWNLOAD_DIR=\"$HOME/My \\\"Files\\\"\"\n", home + "/My \"Files\""},
        {"the last assignment wins", std::nullopt, "XDG_DOWNLOAD_DIR=\"$HOME/Old\"\nXDG_DOWNLOAD_DIR=\"$HOME/New\"\n",
         home + "/New"},
        {"a relative value is not a folder", std::nullopt, "XDG_DOWNLOAD_DIR=\"Downloads2\"\n", home + "/Downloads"},
        {"XDG_CONFIG_HOME holds the file", dir.path() + "/config", "XDG_DOWNLOAD_DIR=\"$HOME/Elsewhere\"\n",
         home + "/Elsewhere"},
        {"a relative XDG_CONFIG_HOME is invalid", std::string("config"), std::nullopt, home + "/Downloads"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        std::filesystem::remove(home + "/.config/user-dirs.dirs");
        std::filesystem::remove(dir.path() + "/config/user-dirs.dirs");
        if (r.configHome) env.Set("XDG_CONFIG_HOME", *r.configHome);
        else env.Unset("XDG_CONFIG_HOME");
        const std::string configHome = r.configHome && r.configHome->front() == '/' ? *r.configHome : home + "/.config";
        if (r.userDirs) std::ofstream(configHome + "/user-dirs.dirs") << *r.userDirs;
        EXPECT_EQ(folders.DownloadFolder(), r.expected);
        EXPECT_FALSE(std::filesystem::exists(r.expected)) << "finding the folder makes nothing";
    }
    std::ofstream(home + "/.config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
    env.Unset("XDG_CONFIG_HOME");
    EXPECT_EQ(folders.DesktopFolder(), home + "/Desktop") << "each folder reads its own line";
}

// A folder that is not ours: made and given away as root, else one of root's.
std::string FolderOfAnotherUser(const fakes::TempDir& dir) {
    // The root folder normally belongs to root, so an ordinary user has a foreign folder at hand
    // without any privilege.
    if (geteuid() != 0) return "/";
    const std::string folder = dir.path() + "/other";
    std::filesystem::create_directories(folder);
    // An empty result means the folder could not be given away, and the caller's assertion then
    // stops the test.
    return chown(folder.c_str(), 65534, 65534) == 0 ? folder : std::string();
}

// Looks up the effective user's home in the password database, independent of HOME. getpwuid
// returns static storage that a later call may overwrite, so the path is copied out. A user
// without an entry gives an empty string.
std::string PasswordHome() {
    const struct passwd* pw = getpwuid(geteuid());
    return pw ? std::string(pw->pw_dir) : std::string();
}

TEST(FoldersTest, HomeAndRuntimeFolderOfAnotherUserAreNotUsed) {
    fakes::TempDir dir;
    fakes::FakeEnvironment env;
    platform::LinuxFolders folders(env);
    const std::string other = FolderOfAnotherUser(dir);
    ASSERT_FALSE(other.empty());
    const std::string own = PasswordHome();
    ASSERT_FALSE(own.empty());
    // Once HOME is rejected, the account's real ~/.config could come into play, and its
    // user-dirs.dirs might name another desktop. Pointing the config folder at an empty place
    // keeps the expected path at own + "/Desktop".
    env.Set("XDG_CONFIG_HOME", dir.path() + "/config");  // no user-dirs.dirs
    struct Row {
        const char* what;
        std::optional<std::string> home;
    } rows[] = {
        // clang-format off
        {"missing", std::nullopt},
        {"empty", std::string()},
        {"relative", std::string("home")},
        {"another user's (sudo keeps it)", other},
        {"not there", dir.path() + "/gone"},
        // clang-format on
    };
    // Every unusable HOME must lead to the same answer, the home from the password database.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        if (r.home) env.Set("HOME", *r.home);
        else env.Unset("HOME");
        EXPECT_EQ(folders.DesktopFolder(), own + "/Desktop");
    }
    env.Set("XDG_RUNTIME_DIR", other);
    EXPECT_NE(folders.RuntimeFolder(), other);
    // The link's target belongs to the running user, so being a link is the one ground for
    // refusing it.
    std::filesystem::create_directories(dir.path() + "/real");
    std::filesystem::create_directory_symlink(dir.path() + "/real", dir.path() + "/link");
    env.Set("XDG_RUNTIME_DIR", dir.path() + "/link");
    EXPECT_NE(folders.RuntimeFolder(), dir.path() + "/link") << "a link may be swapped";
}

// A state, cache or config folder of another user (an inherited environment
// under sudo -E) would hand us a planted registry hive or lock file.
TEST(FoldersTest, XdgFoldersOfAnotherUserAreNotUsed) {
    fakes::TempDir dir;
    fakes::FakeEnvironment env;
    platform::LinuxFolders folders(env);
    env.Set("HOME", dir.path());
    const std::string other = FolderOfAnotherUser(dir);
    ASSERT_FALSE(other.empty());
    struct Row {
        const char* what;
        std::string value;
        bool used;
    } rows[] = {
        // clang-format off
        {"ours", dir.path() + "/xdg", true},
        {"ours, not made yet", dir.path() + "/new/xdg", true},
        {"another user's", other, false},
        {"not made yet inside another user's", other + "/xdg", false},
        {"relative", "xdg", false},
        // clang-format on
    };
    std::filesystem::create_directories(dir.path() + "/xdg");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        for (const char* name : {"XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"}) {
            SCOPED_TRACE(name);
            env.Set(name, r.value);
            EXPECT_EQ(platform::OurXdgFolder(env, name).has_value(), r.used);
            env.Unset(name);
        }
        env.Set("XDG_STATE_HOME", r.value);
        EXPECT_EQ(folders.RegistryFolder().rfind(r.value + "/", 0) == 0, r.used) << folders.RegistryFolder();
        env.Set("XDG_CACHE_HOME", r.value);
        EXPECT_EQ(folders.PrivateFolderPath().rfind(r.value + "/", 0) == 0, r.used) << folders.PrivateFolderPath();
        env.Unset("XDG_STATE_HOME");
        env.Unset("XDG_CACHE_HOME");
    }
}

TEST(FoldersTest, MakeFoldersCreatesParentsAndReportsFailure) {
    fakes::TempDir dir;
    EXPECT_TRUE(platform::MakeFolders(dir.path() + "/a/b/c"));
    EXPECT_TRUE(platform::MakeFolders(dir.path() + "/a/b/c")) << "an existing folder is fine";
    std::ofstream(dir.path() + "/file") << "x";
    // A plain file stands where a parent folder is needed, so nothing can be made below it.
    EXPECT_FALSE(platform::MakeFolders(dir.path() + "/file/sub"));
    EXPECT_FALSE(platform::MakeFolders(""));
}

// What a run made it can take back, and nothing else: the made list names
// only the folders this call created, and only an empty folder is removed.
TEST(FoldersTest, MadeFoldersAreKnownAndOnlyEmptyOnesAreRemoved) {
    namespace fs = std::filesystem;
    fakes::TempDir dir;
    const std::string base = dir.path() + "/opt";
    fs::create_directories(base);
    std::vector<std::string> made;
    ASSERT_TRUE(platform::MakeFolders(base + "/Corvalight/Arbelo Picture Reader", made));
    // The deepest folder comes first, so a caller can remove the entries in list order, each child
    // before its parent. The base folder existed beforehand and is not listed.
    EXPECT_EQ(made, (std::vector<std::string>{base + "/Corvalight/Arbelo Picture Reader", base + "/Corvalight"}));
    // Cleared so that an empty list afterwards proves the next call added nothing, even with a
    // trailing slash on the path.
    made.clear();
    EXPECT_TRUE(platform::MakeFolders(base + "/Corvalight/Arbelo Picture Reader/", made));
    EXPECT_TRUE(made.empty()) << "all there already";

    fs::create_directories(base + "/empty");
    fs::create_directories(base + "/full");
    std::ofstream(base + "/full/file") << "x";
    fs::create_directory_symlink(base + "/empty", base + "/link");
    std::ofstream(base + "/plain") << "x";
    // The empty folder must stay the last row: the link points at it, and removing it earlier
    // would turn the link row into a test of a dangling link.
    struct Row {
        const char* what;
        std::string path;
        bool removed;
    } rows[] = {
        {"a folder with something in it", base + "/full", false},
        {"a link to an empty folder", base + "/link", false},
        {"a file", base + "/plain", false},
        {"not there", base + "/gone", false},
        {"an empty folder", base + "/empty", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // symlink_status looks at the link itself, not its target. A path must remain if it
        // existed and was not to be removed: the full folder stays, the empty one goes, and the
        // missing one is absent both times.
        const bool existed = fs::exists(fs::symlink_status(r.path));
        EXPECT_EQ(platform::RemoveEmptyFolder(r.path), r.removed);
        EXPECT_EQ(fs::exists(fs::symlink_status(r.path)), existed && !r.removed);
    }
    EXPECT_TRUE(fs::exists(base + "/full/file"));
}

TEST(FoldersTest, OnlyAFolderOfOursClosedToOthersIsUsed) {
    namespace fs = std::filesystem;
    fakes::TempDir dir;
    const std::string folder = dir.path() + "/cache/online-installer";
    // PreparePrivateFolder returns an empty string when the folder is usable and otherwise the
    // reason, which is compared word for word, mode and uid included.
    struct Row {
        const char* what;
        std::function<bool()> plant;  // false: cannot be set up here
        std::string why;              // empty: usable
    };
    // The plants call chmod themselves because create_directories leaves the mode to the umask.
    // The foreign-owner row tests for root first, so an ordinary user creates nothing before the
    // row is skipped.
    const Row rows[] = {
        {"made anew, parents too", [] { return true; }, ""},
        {"ours already, mode 0700", [&] { return fs::create_directories(folder) && chmod(folder.c_str(), 0700) == 0; },
         ""},
        {"open to others", [&] { return fs::create_directories(folder) && chmod(folder.c_str(), 0755) == 0; },
         "open to group or others (mode 0755)"},
        {"owned by another user",
         [&] {
             return geteuid() == 0 && fs::create_directories(folder) && chmod(folder.c_str(), 0700) == 0 &&
                    chown(folder.c_str(), 4321, 4321) == 0;
         },
         "owned by uid 4321, not by us"},
        {"a link to a folder of ours",
         [&] {
             fs::create_directories(dir.path() + "/elsewhere");
             chmod((dir.path() + "/elsewhere").c_str(), 0700);
             fs::create_directories(dir.path() + "/cache");
             fs::create_directory_symlink(dir.path() + "/elsewhere", folder);
             return true;
         },
         "a symbolic link"},
        {"a file", [&] { return fs::create_directories(dir.path() + "/cache") && bool(std::ofstream(folder) << "x"); },
         "not a folder"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::error_code ec;
        // In the link row cache/online-installer is a link, and remove_all deletes the link
        // without entering its target. That is why elsewhere is removed separately.
        fs::remove_all(dir.path() + "/cache", ec);
        fs::remove_all(dir.path() + "/elsewhere", ec);
        if (!row.plant()) {
            GTEST_LOG_(INFO) << "skipped: " << row.what << " needs root";
            continue;
        }
        EXPECT_EQ(platform::PreparePrivateFolder(folder), row.why);
        struct stat st {};
        // This runs for refused rows too: whatever was planted must still be there, and lstat
        // inspects a planted link instead of following it.
        ASSERT_EQ(lstat(folder.c_str(), &st), 0);
        if (row.why.empty()) {
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
        // The std::string makes this a comparison of text; two plain char pointers would be
        // compared by address.
        if (row.what == std::string("owned by another user")) {
            EXPECT_EQ(st.st_uid, 4321u) << "left alone";
        }
    }
}

TEST(FoldersTest, APrivateCopyIsAFreshFileOfOursNeverALinkTarget) {
    namespace fs = std::filesystem;
    fakes::TempDir dir;
    const std::string src = dir.path() + "/package.exe", dst = dir.path() + "/run.exe";
    std::ofstream(src) << "package bytes";
    const std::string victim = dir.path() + "/victim";
    std::ofstream(victim) << "untouched";
    // The destination starts as a link to the victim file. Opening it for writing would put the
    // package bytes into the victim, so the copy has to replace the link itself.
    fs::create_symlink(victim, dst);
    ASSERT_TRUE(platform::CopyPrivately(src, dst));
    EXPECT_FALSE(fs::is_symlink(dst));
    struct stat st {};
    ASSERT_EQ(lstat(dst.c_str(), &st), 0);
    // The source was created with ordinary permissions, so 0700 must be set by the copy and cannot
    // come from the source.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::ifstream copy(dst), kept(victim);
    std::string a, b;
    std::getline(copy, a);
    std::getline(kept, b);
    EXPECT_EQ(a, "package bytes");
    EXPECT_EQ(b, "untouched");
    // The link leads to the same file that was copied successfully above, so only its being a link
    // can make this fail.
    fs::create_symlink(src, dir.path() + "/link.exe");
    EXPECT_FALSE(platform::CopyPrivately(dir.path() + "/link.exe", dst)) << "the source is not followed either";
}
