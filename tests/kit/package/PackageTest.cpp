// The real online-installer-kit makes packages and the real setup program
// installs and uninstalls them, in temporary folders.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "fakes/FakeOs.h"
#include "kit/package/DesktopEntry.h"
#include "kit/package/PackageFormat.h"
#include "kit/package/PackageIdentity.h"
#include "kit/publish/RunProcess.h"
#include "platform/FileRegistry.h"
#include "platform/SignatureBlock.h"
#include "platform/SystemInfo.h"

// Each test runs the real packager and setup program as child processes, then reads their results
// back from disk. The fixture lays out a small product in a fresh temporary root and an
// environment that keeps home, data, state, cache and temporary folders below it. From there
// control goes from KitArgs to the packager, from the package it writes to an installation, and
// from the installed uninstaller to an empty folder. Exit codes, log text, the file registry and
// the desktop files are the evidence. An installation must come before the uninstaller can run,
// because the uninstaller lies in the installed folder.
extern char** environ;

namespace {

namespace fs = std::filesystem;

using Ran = kittest::ProcessResult;

// A file that can't be opened reads as an empty string and raises no error, so a missing log shows
// up as a failed text search in the caller.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Write(const std::string& path, const std::string& data, mode_t mode = 0644) {
    fs::create_directories(fs::path(path).parent_path());
    // The stream is a temporary, closed and flushed at the end of this statement, so the content
    // is on disk before the mode is set and before a child process reads it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
    // Setting the mode explicitly replaces whatever the umask left, so 0600 and 0755 are exact on
    // every machine.
    fs::permissions(path, fs::perms(mode));
}

// Looks at a link itself, not at its target, and masks off the file type. A missing path gives 0,
// which fails a comparison with a real mode.
mode_t Mode(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A square RGBA PNG of the given size.
std::string Png(uint32_t size) {
    // PNG stores its numbers with the highest byte first: 48 becomes 00 00 00 30 in hex.
    auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    // The length field counts the data alone, while the checksum covers the four type letters and
    // the data.
    auto chunk = [&](const std::string& type, const std::string& data) {
        const std::string body = type + data;
        return be32(static_cast<uint32_t>(data.size())) + body +
               be32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
    };
    std::string raw;
    // Each row starts with a filter byte of 0, followed by four bytes for each pixel. At size 48
    // that is 1 + 192 = 193 bytes a row and 9264 in all.
    for (uint32_t y = 0; y < size; ++y) raw += '\0' + std::string(size * 4, '\x80');
    // The buffer starts at zlib's worst case. compress then puts the real length into packedSize,
    // and the resize below cuts off the unused tail, which would otherwise count as image data.
    uLongf packedSize = compressBound(raw.size());
    std::string packed(packedSize, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
             raw.size());
    packed.resize(packedSize);
    // The explicit lengths matter: the header literal holds zero bytes, at which a plain string
    // literal would end. Its five bytes are bit depth 8, colour type 6 (RGBA), and 0 for
    // compression, filter and interlace.
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           chunk("IHDR", be32(size) + be32(size) + std::string("\x08\x06\0\0\0", 5)) + chunk("IDAT", packed) +
           chunk("IEND", "");
}

const std::string kId = "org.example.ArbeloReader";
const std::string kName = "Arbelo Reader";

// Holds the product, the environment and the helpers the tests share. Every test gets its own
// object and so its own temporary root, and what one test installs can't be seen by another.
class PackageTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = tmp_.path();
        for (const char* sub : {"home", "share", "state", "cache", "tmp"}) fs::create_directories(root_ + "/" + sub);
        // Run hands this list to every child. The registry path in it is the one Registry()
        // returns, so the tests open the same file that setup writes.
        env_ = {"HOME=" + root_ + "/home", "XDG_DATA_HOME=" + root_ + "/share", "XDG_STATE_HOME=" + root_ + "/state",
                "XDG_CACHE_HOME=" + root_ + "/cache", "TMPDIR=" + root_ + "/tmp",
                // As root the setup program would use /usr/local/share and /var/lib.
                "OI_SETUP_DATA_HOME=" + root_ + "/share", "OI_SETUP_REGISTRY=" + Registry(),
                std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
        product_ = root_ + "/product";
        Write(product_ + "/bin/arbelo", "#!/bin/sh\necho arbelo\n", 0755);
        // The literal is split after \x7f because the E that follows is a hex digit and would be
        // read as part of the escape. The length of 8 takes in the literal's closing zero byte.
        Write(product_ + "/lib/libpicture.so",
              std::string("\x7f"
                          "ELF\0\1\2",
                          8),
              0644);
        // The narrow mode is there to be compared after installing: a setup that gave each file a
        // default mode would fail on this one.
        Write(product_ + "/share/private.key", "secret", 0600);
        // The target is relative, so the link still works after the product has moved to another
        // folder. The install test expects the same link text.
        fs::create_symlink("arbelo", product_ + "/bin/current");
        Write(root_ + "/icon.png", Png(48));
    }

    std::string Registry() const { return root_ + "/state/online-installer/registry"; }

    Ran Run(const std::vector<std::string>& argv) { return kittest::RunProcess(argv, root_, &env_); }

    // The positions are relied on elsewhere: the refusal test overwrites the values at 3 (folder),
    // 5 (exe), 7 (icon), 11 (id) and 13 (version), and erases 14 and 15 (--out and its value). Add
    // new options at the end, or adjust those indexes.
    std::vector<std::string> KitArgs(const std::string& out) const {
        return {KIT_PATH, "package", "--folder", product_, "--exe",     "bin/arbelo", "--icon", root_ + "/icon.png",
                "--name", kName,     "--id",     kId,      "--version", "1.2.3",      "--out",  out,
                "--stub", SETUP_PATH};
    }

    // Uses EXPECT because gtest's ASSERT macros can't be used in a function that returns a value.
    // The path comes back even when packaging failed, and the caller then fails on the missing
    // file.
    std::string MakePackage() {
        const std::string out = root_ + "/Arbelo_setup.exe";
        const Ran r = Run(KitArgs(out));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return out;
    }

    // The arguments online-installer passes (install::BuildInstallCommandLine).
    std::vector<std::string> ProgramArgs(const std::string& package, const std::string& folder,
                                         const std::string& log) const {
        // /DIR= is at index 4 and /LOG= at index 6, where the install test swaps in its quoted
        // forms. The folder gets a trailing slash here, so callers pass it without one.
        return {package,    "/VERYSILENT", "/SP-",     "/NORESTART", "/DIR=" + folder + "/",
                "/LANG=de", "/LOG=" + log, "/sptrack", "null"};
    }

    // The WOW6432Node part depends on the system running the test, so it is asked for at run time.
    // Without it the key ends in Uninstall\{Arbelo Reader}_is1.
    std::string UninstallKey() const {
        return std::string("SOFTWARE\\") + (platform::LinuxSystemInfo().IsWow64() ? "WOW6432Node\\" : "") +
               "Microsoft\\Windows\\CurrentVersion\\Uninstall\\{" + kName + "}_is1";
    }

    // Every file (not folder) below folder.
    static std::vector<std::string> FilesBelow(const std::string& folder) {
        std::vector<std::string> out;
        // With an error code, a folder that doesn't exist gives the end iterator at once. The
        // result is then an empty list and no exception, which suits checks made after an
        // uninstall.
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); ++it)
            if (!it->is_directory()) out.push_back(it->path().string());
        return out;
    }

    fakes::TempDir tmp_;
    std::string root_, product_;
    std::vector<std::string> env_;
    // Numbers the crafted packages, so that each gets a file name of its own and none overwrites
    // one still to be run.
    int runs_ = 0;
};

// All rows share one root and one registry, so each must remove everything again: the last checks
// of a row want an empty share folder and no registry values, and the next row starts from there.
TEST_F(PackageTest, InstallsWithTheProgramsCommandLineAndUninstallsEverything) {
    struct Row {
        const char* comment;
        std::string folder;  // below the temporary root
        bool quoted;         // /DIR="..." and /LOG="..." as one argument
        bool signed_;        // a signature block after the payload
    } rows[] = {
        {"a plain folder", "opt/arbelo", false, false},
        {"blanks, quotes and Exec's special characters in the path", "My Programs/Arbelo \"Reader\" $HOME 100%", true,
         false},
        {"a signed package", "signed/arbelo", false, true},
    };
    const std::string package = MakePackage();
    ASSERT_EQ(Mode(package), 0755u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.comment);
        std::string installer = package;
        // Appends 300 bytes and a trailer made for the same 300, so the payload no longer ends the
        // file. The two numbers must agree for the block to be found, and the ASSERT proves it was
        // before setup is tried.
        if (row.signed_) {
            installer = root_ + "/signed_setup.exe";
            const std::string fakeSignature(300, 'S');
            Write(installer, Read(package) + fakeSignature + platform::MakeSignatureTrailer(300), 0755);
            ASSERT_TRUE(platform::FindSignatureBlock(installer));
        }
        const std::string dir = root_ + "/" + row.folder, log = root_ + "/tmp/setup log.txt";
        auto args = ProgramArgs(installer, dir, log);
        // No shell is involved, so these quotes reach setup as characters of the argument and
        // setup must take them off itself. The folder in this row has quotes of its own inside the
        // outer pair. The switches are in lower case here, which must work as well.
        if (row.quoted) args[4] = "/dir=\"" + dir + "/\"", args[6] = "/log=\"" + log + "\"";
        const Ran r = Run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err << Read(log);

        EXPECT_EQ(Read(dir + "/lib/libpicture.so"), Read(product_ + "/lib/libpicture.so"));
        EXPECT_EQ(Mode(dir + "/lib/libpicture.so"), 0644u);
        EXPECT_EQ(Mode(dir + "/share/private.key"), 0600u);
        EXPECT_EQ(Mode(dir + "/bin/arbelo") & 0111, 0111u);
        // Reads the link's text without following it: a copy of the target in place of the link
        // would throw here.
        EXPECT_EQ(fs::read_symlink(dir + "/bin/current"), "arbelo");
        const std::string logText = Read(log);
        EXPECT_NE(logText.find("Dest dir: " + dir), std::string::npos) << logText;
        EXPECT_NE(logText.find("Installation process succeeded."), std::string::npos) << logText;

        const std::string desktop = root_ + "/share/applications/" + kId + ".desktop";
        // The validator must also print nothing. It can exit with 0 and still give warnings, and
        // those fail the test too.
        const Ran valid = Run({"/usr/bin/desktop-file-validate", desktop});
        EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
        EXPECT_EQ(valid.out + valid.err, "");
        const std::string entry = Read(desktop);
        // The line breaks around the text tie the match to a whole line, so a longer value or a
        // key that merely ends alike doesn't count. TryExec holds the bare path, while Exec below
        // holds the quoted form.
        EXPECT_NE(entry.find("\nTryExec=" + dir + "/bin/arbelo\n"), std::string::npos) << entry;
        EXPECT_NE(entry.find("\nIcon=" + kId + "\n"), std::string::npos) << entry;
        EXPECT_NE(entry.find("\nStartupWMClass=arbelo\n"), std::string::npos) << entry;
        // The menu reaches the uninstaller through the entry's action.
        EXPECT_NE(entry.find("\nActions=Uninstall;\n"), std::string::npos) << entry;
        EXPECT_NE(entry.find("\n[Desktop Action Uninstall]\nName=Uninstall\nExec=" +
                             kitpkg::ExecArgument(dir + "/uninstall") + "\n"),
                  std::string::npos)
            << entry;
        // The folder 48x48 follows from the size of the fixture's icon; a different size in SetUp
        // needs a different folder here.
        EXPECT_EQ(Read(root_ + "/share/icons/hicolor/48x48/apps/" + kId + ".png"), Read(root_ + "/icon.png"));

        // This object is asked again after the uninstaller, another process, has run. The last two
        // checks therefore need it to show changes made to the file from outside.
        platform::FileRegistry registry(Registry());
        const auto hive = platform::Hive::LocalMachine;
        // Two values hold the same folder in different forms, InstallLocation with the trailing
        // slash and App Path without it, although /DIR had the slash.
        EXPECT_EQ(registry.GetString(hive, UninstallKey(), "InstallLocation"), dir + "/");
        EXPECT_EQ(registry.GetString(hive, UninstallKey(), "Inno Setup: App Path"), dir);
        EXPECT_EQ(registry.GetString(hive, UninstallKey(), "Inno Setup: Language"), "de");
        EXPECT_EQ(registry.GetString(hive, UninstallKey(), "DisplayName"), kName);
        EXPECT_EQ(registry.GetString(hive, UninstallKey(), "DisplayVersion"), "1.2.3");
        const auto uninstall = registry.GetString(hive, UninstallKey(), "UninstallString");
        ASSERT_EQ(uninstall, "\"" + dir + "/uninstall\"");

        // The log goes to the tmp folder because the installation folder, the uninstaller
        // included, has to be gone afterwards.
        const Ran removed = Run({dir + "/uninstall", "/LOG=" + root_ + "/tmp/uninstall.log"});
        EXPECT_EQ(removed.exitCode, 0) << removed.err << Read(root_ + "/tmp/uninstall.log");
        EXPECT_FALSE(fs::exists(dir));
        EXPECT_EQ(FilesBelow(root_ + "/share"), std::vector<std::string>{});
        EXPECT_TRUE(fs::is_empty(root_ + "/share")) << "the folders it made for the desktop go too";
        EXPECT_EQ(registry.GetString(hive, UninstallKey(), "InstallLocation"), std::nullopt);
        EXPECT_EQ(registry.GetString(hive, UninstallKey(), "UninstallString"), std::nullopt);
    }
}

// Also covers the switches in mixed case, a folder without a trailing slash, and /log without a
// value.
TEST_F(PackageTest, UninstallerLeavesWhatItDidNotWriteAndLogAloneGoesToTmpdir) {
    const std::string package = MakePackage();
    const std::string dir = root_ + "/opt/arbelo";
    const Ran r = Run({package, "/verysilent", "/Dir=" + dir, "/log"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    bool logged = false;
    // The name of the log isn't known beforehand, so any file that starts with "Setup Log " and
    // reports success will do. rfind with position 0 is a test for a prefix.
    for (const auto& f : FilesBelow(root_ + "/tmp"))
        logged = logged || (fs::path(f).filename().string().rfind("Setup Log ", 0) == 0 &&
                            Read(f).find("Installation process succeeded.") != std::string::npos);
    EXPECT_TRUE(logged) << "/LOG without a file writes a log in $TMPDIR";

    // Both files are added after installing, so no record of the installation can name them. Each
    // lies in a folder that setup also used, and that folder has to stay for its sake.
    Write(dir + "/share/user-notes.txt", "mine");
    Write(root_ + "/share/applications/other.desktop", "[Desktop Entry]\n");
    ASSERT_EQ(Run({dir + "/uninstall"}).exitCode, 0);
    // Compares the whole list: the user's notes are there and nothing else is, so private.key,
    // their neighbour in the same folder, was removed.
    EXPECT_EQ(FilesBelow(dir), std::vector<std::string>{dir + "/share/user-notes.txt"});
    EXPECT_TRUE(fs::exists(root_ + "/share/applications/other.desktop"));
    EXPECT_FALSE(fs::exists(root_ + "/share/applications/" + kId + ".desktop"));
}

// Started from the menu there is no terminal, but a display: the uninstaller
// asks in a dialog first, and a "no" removes nothing. /VERYSILENT asks nobody.
TEST_F(PackageTest, UninstallerAsksInADialogFirstWhenThereIsADisplay) {
    const std::string package = MakePackage();
    const std::string dir = root_ + "/opt/arbelo";
    ASSERT_EQ(Run({package, "/verysilent", "/Dir=" + dir}).exitCode, 0);
    const std::string bin = root_ + "/fakebin", asked = root_ + "/asked.txt", answer = root_ + "/answer.txt";
    // Stands in for the dialog program. It appends each argument it gets as a line to asked.txt
    // and exits with the number found in answer.txt, so a test picks the user's reply by writing
    // that file.
    Write(bin + "/zenity", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + asked + "'\nexit $(cat '" + answer + "')\n", 0755);
    std::vector<std::string> env = env_;
    env.push_back("DISPLAY=:99");
    // The fake's folder comes first, so it is found before an installed zenity. The system folders
    // stay because the fake itself needs cat.
    for (auto& v : env)
        if (v.rfind("PATH=", 0) == 0) v = "PATH=" + bin + ":/usr/bin:/bin";
    const auto uninstall = [&](const std::vector<std::string>& args) {
        std::vector<std::string> argv = {dir + "/uninstall", "/LOG=" + root_ + "/tmp/uninstall.log"};
        argv.insert(argv.end(), args.begin(), args.end());
        return kittest::RunProcess(argv, root_, &env);
    };

    // An exit code of 1 from the dialog means no. The uninstaller turns that into its own exit
    // code 7 and leaves the files alone.
    Write(answer, "1");
    Ran r = uninstall({});
    EXPECT_EQ(r.exitCode, 7) << r.err;
    EXPECT_TRUE(fs::exists(dir + "/bin/arbelo")) << "no removes nothing";
    EXPECT_NE(Read(root_ + "/tmp/uninstall.log").find("Uninstall cancelled by the user."), std::string::npos);
    // The whole file is compared, so a second question or a further argument would fail as well.
    EXPECT_EQ(Read(asked), "--question\n--title=" + kName + "\n--text=Remove " + kName + " from " + dir + "?\n");

    // The fake appends and never clears its file. Without this removal the question from the first
    // run would look like one asked by the silent run.
    fs::remove(asked);
    r = uninstall({"/VERYSILENT"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(fs::exists(asked)) << "a silent run asks nobody";
    EXPECT_FALSE(fs::exists(dir));

    // The silent run removed the product, so it is installed again before the yes is tried.
    ASSERT_EQ(Run({package, "/verysilent", "/Dir=" + dir}).exitCode, 0);
    Write(answer, "0");
    r = uninstall({});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(asked));
    EXPECT_FALSE(fs::exists(dir)) << "yes removes it";
}

// The package names its product in the signed payload: name, version and,
// given, the Downloader_id the installer compares with its brand's.
// Run on a terminal (script(1) gives it one), it asks there; only a yes removes.
TEST_F(PackageTest, UninstallerAsksOnItsTerminalFirst) {
    const std::string package = MakePackage();
    const std::string dir = root_ + "/opt/arbelo";
    ASSERT_EQ(Run({package, "/verysilent", "/Dir=" + dir}).exitCode, 0);
    const auto answer = [&](const std::string& reply) {
        // The reply is piped to script, which runs the uninstaller on a terminal of its own. With
        // -e script passes on the exit code of its command, and a pipeline ends with the code of
        // its last member, so the 7 for a refusal arrives here. The inner double quotes keep the
        // path one word.
        return Run({"/bin/sh", "-c",
                    "printf '" + reply + "\\n' | /usr/bin/script -qec '\"" + dir + "/uninstall\"' /dev/null"});
    };
    Ran r = answer("n");
    EXPECT_EQ(r.exitCode, 7) << r.out << r.err;
    // The question is looked for in standard output, where script copies what appears on its
    // terminal.
    EXPECT_NE(r.out.find("Remove " + kName + " from " + dir + "? [y/N]"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(dir + "/bin/arbelo"));
    r = answer("yes");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_FALSE(fs::exists(dir));
}

// First reads an identity back from a finished package, then holds it against several
// expectations, and last compares bare version strings.
TEST_F(PackageTest, PackageSaysWhatItIs) {
    std::vector<std::string> args = KitArgs(root_ + "/Arbelo_setup.exe");
    // Appended at the end so that args.back() is the id, which a later step replaces with 0.
    args.insert(args.end(), {"--downloader-id", "301"});
    ASSERT_EQ(Run(args).exitCode, 0);
    const auto identity = kitpkg::ReadPackageIdentity(root_ + "/Arbelo_setup.exe");
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->name, kName);
    EXPECT_EQ(identity->version, "1.2.3");
    EXPECT_EQ(identity->downloaderId, 301);
    EXPECT_FALSE(kitpkg::ReadPackageIdentity(SETUP_PATH)) << "a program without a payload is no kit package";

    args.back() = "0";
    EXPECT_EQ(Run(args).exitCode, 2) << "an id is a whole number above 0";

    // An empty fault means the package is accepted; otherwise the whole message must match.
    struct Row {
        kitpkg::ExpectedProduct expected;
        std::string fault;
    };
    using V = kitpkg::ExpectedProduct::Version;
    // Parts count as numbers: 1.2.3 is older than 1.10 because 2 is less than 10, though as text
    // it would sort after it. Exactly takes even one more zero part for a difference. An id of 0
    // or an empty version leaves that point unchecked.
    const Row rows[] = {
        {{kName, 301, "1.2.3", V::AtLeast}, ""},
        {{kName, 301, "1.2", V::AtLeast}, ""},
        {{kName, 301, "1.2.3.0", V::Exactly}, "the package is version 1.2.3, not 1.2.3.0"},
        {{kName, 301, "1.10", V::AtLeast}, "the package is version 1.2.3, older than 1.10"},
        {{kName, 0, "", V::AtLeast}, ""},
        {{"Zeta Notes", 301, "1.0", V::AtLeast}, "the package is of \"Arbelo Reader\", not of \"Zeta Notes\""},
        {{kName, 777, "1.0", V::AtLeast}, "the package is of Downloader_id 301, not 777"},
    };
    for (const Row& row : rows) EXPECT_EQ(kitpkg::IdentityFault(*identity, row.expected), row.fault) << row.fault;
    EXPECT_LT(kitpkg::CompareVersions("2.0.0-beta1", "2.0.1"), 0);
    EXPECT_EQ(kitpkg::CompareVersions("2.0", "2.0.0~rc1"), 0) << "a suffix counts for nothing";
    EXPECT_GT(kitpkg::CompareVersions("10.0", "9.9.9"), 0);
}

TEST_F(PackageTest, KitRefusesUnfitInputsWithOneLineNamingTheFile) {
    Write(root_ + "/square.gif", "GIF89a....");
    // Bytes 16 to 19 hold the width, after 8 bytes of signature, 4 of length and 4 of type. Hex 60
    // makes the image 96 wide while its height stays 48.
    Write(root_ + "/wide.png", Png(48).replace(16, 4, std::string("\0\0\0\x60", 4)));
    fs::create_symlink("/etc/passwd", root_ + "/outside-link");
    // change edits a fresh argument list and prepare alters the product folder; either may be
    // null. Exit code 1 stands for an input that doesn't fit and 2 for a wrong command line.
    struct Row {
        const char* comment;
        std::function<void(std::vector<std::string>&)> change;
        std::function<void()> prepare;
        int exitCode;
        std::string named;  // in the error line
    } rows[] = {
        {"a single-element id", [](auto& a) { a[11] = "ArbeloReader"; }, nullptr, 1, "--id ArbeloReader"},
        {"an id element starting with a digit", [](auto& a) { a[11] = "org.7zip.App"; }, nullptr, 1,
         "starts with a digit"},
        {"a missing main program", [](auto& a) { a[5] = "bin/missing"; }, nullptr, 1, "bin/missing: no such file"},
        {"a main program outside the folder", [](auto& a) { a[5] = "../icon.png"; }, nullptr, 1, "../icon.png"},
        {"a folder as main program", [](auto& a) { a[5] = "bin"; }, nullptr, 1, "not a regular file"},
        {"an icon that is no PNG", [&](auto& a) { a[7] = root_ + "/square.gif"; }, nullptr, 1, "not a PNG image"},
        {"an icon that is not square", [&](auto& a) { a[7] = root_ + "/wide.png"; }, nullptr, 1, "not square"},
        {"a version that is no version", [](auto& a) { a[13] = "latest"; }, nullptr, 1, "not a version"},
        {"a product folder that does not exist", [&](auto& a) { a[3] = root_ + "/nothing"; }, nullptr, 1,
         "/nothing: no such folder"},
        {"a link leading out of the product", nullptr,
         [&] { fs::create_symlink("../../outside-link", product_ + "/bin/escape"); }, 1,
         "bin/escape: a link pointing out"},
        {"a missing option", [](auto& a) { a.erase(a.begin() + 14, a.begin() + 16); }, nullptr, 2, "missing --out"},
        {"an unknown option",
         [](auto& a) {
             a.push_back("--colour");
             a.push_back("red");
         },
         nullptr, 2, "unknown option --colour"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.comment);
        const std::string out = root_ + "/refused.exe";
        auto args = KitArgs(out);
        if (row.change) row.change(args);
        if (row.prepare) row.prepare();
        const Ran r = Run(args);
        EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
        EXPECT_NE(r.err.find(row.named), std::string::npos) << r.err;
        // Only refusals with code 1 are held to a single line; a wrong command line may print
        // more.
        if (row.exitCode == 1) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        EXPECT_FALSE(fs::exists(out));
        std::error_code ec;
        // The link made by one row would spoil the product for the rows after it. Most rows made
        // none, and removing a missing file is no error.
        fs::remove(product_ + "/bin/escape", ec);
    }
}

TEST_F(PackageTest, SetupRefusesBrokenAndEscapingPackagesWritingNothing) {
    const std::string good = Read(MakePackage());
    const std::string stub = Read(SETUP_PATH);
    // A package whose payload the kit would never write.
    auto crafted = [&](const std::function<void(kitpkg::PayloadWriter&)>& entries) {
        // Writes the setup program, then a payload with a valid manifest, icon and main file, and
        // lets the caller add one more entry. As the rest is in order, a refusal can only come
        // from that entry.
        const std::string path = root_ + "/crafted-" + std::to_string(++runs_) + ".exe";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(stub.data(), 1, stub.size(), f);
        kitpkg::PayloadWriter w(f);
        w.Add(kitpkg::Kind::Manifest, 0644, ".manifest",
              kitpkg::EncodeManifest({{"role", "install"},
                                      {"name", kName},
                                      {"id", kId},
                                      {"version", "1.0"},
                                      {"exe", "app"},
                                      {"categories", "Utility;"},
                                      {"wm_class", "app"}}));
        w.Add(kitpkg::Kind::Icon, 0644, kId + ".png", Png(48));
        w.Add(kitpkg::Kind::File, 0755, "app", "#!/bin/sh\n");
        entries(w);
        EXPECT_TRUE(w.Finish());
        // Closing flushes the buffered bytes, so it must come before the file is run.
        std::fclose(f);
        fs::permissions(path, fs::perms(0755));
        return path;
    };
    auto plain = [&](const std::string& name, const std::string& bytes) {
        Write(root_ + "/" + name, bytes, 0755);
        return root_ + "/" + name;
    };
    std::string damaged = good;
    // Flips one bit 100 bytes past the setup program, which is inside the payload. The length
    // stays the same, so only the checksum can tell.
    damaged[stub.size() + 100] ^= 0x01;
    // The packages are built while this table is filled, before the first one runs. Exit code 2
    // means no usable payload was found, 3 that a readable payload holds an entry setup won't
    // write.
    struct Row {
        const char* comment;
        std::string package;
        int exitCode;
        std::string logged;
    } rows[] = {
        {"a name climbing out", crafted([](auto& w) { w.Add(kitpkg::Kind::File, 0644, "../escaped", "x"); }), 3,
         "Unsafe path in the payload: ../escaped"},
        {"an absolute name", crafted([&](auto& w) { w.Add(kitpkg::Kind::File, 0644, root_ + "/escaped", "x"); }), 3,
         "Unsafe path"},
        {"a link leading out", crafted([](auto& w) { w.Add(kitpkg::Kind::Link, 0777, "lib/x", "../../escaped"); }), 3,
         "Link pointing out of the folder: lib/x"},
        {"a truncated package", plain("truncated.exe", good.substr(0, good.size() - 10)), 2, "no payload"},
        {"a damaged payload", plain("damaged.exe", damaged), 2, "does not match its SHA-256"},
        {"the bare setup program", SETUP_PATH, 2, "no payload"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.comment);
        // The folder is two levels deep and neither level exists yet. "../escaped" would land in
        // install, so the check that install is missing covers the escape as well as the regular
        // files.
        const std::string dir = root_ + "/install/app", log = root_ + "/tmp/refused.log";
        const Ran r = Run(ProgramArgs(row.package, dir, log));
        EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
        EXPECT_NE(Read(log).find(row.logged), std::string::npos) << Read(log);
        EXPECT_FALSE(fs::exists(root_ + "/install")) << "nothing written";
        EXPECT_FALSE(fs::exists(root_ + "/escaped"));
        EXPECT_TRUE(fs::is_empty(root_ + "/share"));
    }
}

// Help that was asked for goes to standard output with code 0, while a call without options gets
// the usage on standard error with code 2.
TEST_F(PackageTest, HelpAndUsage) {
    const Ran help = Run({KIT_PATH, "package", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--folder DIR"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("docs/KIT-PACKAGE.md"), std::string::npos) << help.out;
    const Ran bare = Run({KIT_PATH, "package"});
    EXPECT_EQ(bare.exitCode, 2);
    EXPECT_NE(bare.err.find("usage: online-installer-kit package"), std::string::npos) << bare.err;
    const Ran stray = Run({KIT_PATH, "package", "extra"});
    EXPECT_EQ(stray.exitCode, 2) << stray.err;
}

}  // namespace
