// online-installer-kit package: one installer executable made of the setup
// program and the product folder (format: PackageFormat.h).
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <fstream>

#include "kit/Subcommands.h"
#include "kit/common/KitCommon.h"
#include "kit/package/PackageFormat.h"
#include "kit/package/PackageIdentity.h"
#include "kit/package/ProductIds.h"
#include "platform/AtomicFile.h"
#include "platform/SignatureBlock.h"

namespace kit {

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "usage: online-installer-kit package --folder DIR --exe RELPATH --icon PNG --name NAME --id ID\n"
    "                                    --version VERSION --out FILE [--stub PATH]\n"
    "                                    [--categories LIST] [--wm-class CLASS] [--downloader-id N]\n"
    "\n"
    "Writes one self-contained installer: the setup program with DIR appended.\n"
    "  --folder DIR       the product's files, as they are to be installed\n"
    "  --exe RELPATH      the main program, relative to DIR; its file name is the\n"
    "                     Process_name the online installer starts after install\n"
    "  --icon PNG         square PNG of a hicolor size (16, 22, 24, 32, 36, 48, 64,\n"
    "                     72, 96, 128, 192, 256 or 512 pixels)\n"
    "  --name NAME        the product's name, as the online installer knows it\n"
    "  --id ID            desktop file id in reverse DNS, e.g. org.example.Product\n"
    "  --version VERSION  e.g. 1.2.3 or 2.0.1-beta1\n"
    "  --out FILE         the installer to write (mode 0755)\n"
    "  --stub PATH        the setup program (default: online-installer-setup\n"
    "                     beside online-installer-kit)\n"
    "  --categories LIST  desktop menu categories (default: Utility;)\n"
    "  --wm-class CLASS   the main window's WM_CLASS (default: the program's file name)\n"
    "  --downloader-id N  the skin's Downloader_id (publish --id): the online installer\n"
    "                     then refuses this package for any other product\n"
    "The package format and the setup program's options: docs/KIT-PACKAGE.md\n";

// CheckIcon's error message and the usage text repeat this list; change all three together.
constexpr uint32_t kHicolorSizes[] = {16, 22, 24, 32, 36, 48, 64, 72, 96, 128, 192, 256, 512};

// One thing found in the product folder, held until the package is written. source stays empty for
// a folder.
struct ProductEntry {
    kitpkg::Kind kind;
    uint32_t mode;
    std::string name;    // relative to the product folder
    std::string source;  // file to copy, or the link's target
};

// Compares whole path components, so "/a/bc" is not inside "/a/b" although the text starts alike;
// the folder counts as inside itself. Nothing is resolved here, so both paths must already be
// canonical: a ".." or a link would be compared as plain text.
bool Inside(const fs::path& folder, const fs::path& path) {
    auto f = folder.begin(), p = path.begin();
    for (; f != folder.end(); ++f, ++p)
        if (p == path.end() || *f != *p) return false;
    return true;
}

// Returns the absolute path with links resolved, the form that the later Inside checks compare
// against.
fs::path CheckFolder(const std::string& folder) {
    std::error_code ec;
    if (!fs::exists(folder, ec)) throw Failure(folder, "no such folder");
    if (!fs::is_directory(folder, ec)) throw Failure(folder, "not a folder");
    return fs::canonical(folder);
}

// Expects the canonical folder from CheckFolder. The text of exe is checked first, then where it
// really leads, because a harmless-looking name can be a link to somewhere else.
void CheckExe(const fs::path& folder, const std::string& exe) {
    if (!kitpkg::IsSafeRelativeName(exe))
        throw Failure(exe, "the main program must be a path relative to the product folder, without \"..\"");
    const fs::path path = folder / exe;
    std::error_code ec;
    // symlink_status does not follow a link, so a dangling one passes this test and is refused by
    // the checks below.
    if (!fs::exists(fs::symlink_status(path, ec))) throw Failure(path.string(), "no such file in the product folder");
    // With links resolved, a program that is a link to another file of the product is accepted,
    // and one that leads out of the folder is not.
    const fs::path real = fs::weakly_canonical(path, ec);
    if (ec || !Inside(folder, real)) throw Failure(path.string(), "resolves outside the product folder");
    if (!fs::is_regular_file(real, ec)) throw Failure(path.string(), "not a regular file");
}

// The image's own header supplies the size; the file name plays no part. Squareness is tested
// first, so comparing the width alone with the list is enough.
void CheckIcon(const std::string& icon) {
    const std::string bytes = ReadWholeFile(icon);
    const auto size = kitpkg::PngSize(bytes);
    if (!size) throw Failure(icon, "not a PNG image");
    const std::string dims = std::to_string(size->first) + "x" + std::to_string(size->second);
    if (size->first != size->second) throw Failure(icon, "not square (" + dims + ")");
    if (std::find(std::begin(kHicolorSizes), std::end(kHicolorSizes), size->first) == std::end(kHicolorSizes))
        throw Failure(icon, dims + " is no hicolor icon size (16, 22, 24, 32, 36, 48, 64, 72, 96, 128, 192, 256, 512)");
}

// Every file, folder and link below folder, sorted so that a folder comes
// before what it holds and the same folder gives the same package.
std::vector<ProductEntry> CollectProduct(const fs::path& folder) {
    std::vector<ProductEntry> out;
    std::error_code ec;
    // Without the follow option, a link to a folder is listed as a link and not descended into.
    // Its contents are thus not packed twice, and a link to a parent folder cannot cause a loop.
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end;
    if (ec) throw Failure(folder.string(), ec.message());
    for (; it != end; it.increment(ec)) {
        if (ec) throw Failure(folder.string(), ec.message());
        const fs::path path = it->path();
        // The name stored in the package: "/p/bin/app" below "/p" becomes "bin/app".
        const std::string name = path.lexically_relative(folder).generic_string();
        struct stat st {};
        // lstat describes a link itself; stat would report the target's type and the link branch
        // below would not be reached.
        if (::lstat(path.c_str(), &st) != 0) throw Failure(path.string(), "cannot be read");
        if (!kitpkg::IsSafeRelativeName(name)) throw Failure(path.string(), "a file name with a control character");
        // Concerns the top level alone, as name is the whole relative path: "bin/uninstall" is
        // accepted.
        if (name == "uninstall") throw Failure(path.string(), "the name of the uninstaller the setup program writes");
        // Keeps the nine permission bits and drops setuid, setgid and sticky.
        const uint32_t mode = st.st_mode & 0777;
        if (S_ISDIR(st.st_mode)) {
            out.push_back({kitpkg::Kind::Folder, mode, name, {}});
        } else if (S_ISREG(st.st_mode)) {
            out.push_back({kitpkg::Kind::File, mode, name, path.string()});
        } else if (S_ISLNK(st.st_mode)) {
            // The target is kept as written, not resolved, so a relative link stays relative once
            // installed. LinkStaysInside needs the link's own name as well, because a relative
            // target counts from the folder that holds the link.
            const std::string target = fs::read_symlink(path, ec).string();
            if (ec || !kitpkg::LinkStaysInside(name, target))
                throw Failure(path.string(), "a link pointing out of the product folder (" + target + ")");
            // Links get a fixed mode, so the package does not depend on what lstat reports for
            // them.
            out.push_back({kitpkg::Kind::Link, 0777, name, target});
        } else {
            // Sockets, pipes and devices end up here and stop the packaging instead of being left
            // out silently.
            throw Failure(path.string(), "neither a file, a folder nor a link");
        }
    }
    // Directory iteration has no defined order, hence the sort. A folder's name is a proper prefix
    // of the names below it and so compares smaller. Other names may fall between: "bin", "bin-x",
    // "bin/app", since '-' sorts before '/'.
    std::sort(out.begin(), out.end(), [](const ProductEntry& a, const ProductEntry& b) { return a.name < b.name; });
    return out;
}

// Finds the setup program beside the running executable, whatever the working directory is. If the
// /proc link cannot be read, self is empty and the result is the bare file name, which is then
// looked up in the working directory.
std::string DefaultStub() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return (self.parent_path() / "online-installer-setup").string();
}

// The stub's own bytes: without a signature block, and never a package
// already (its payload would be read instead of ours).
uint64_t CheckStub(const std::string& stub) {
    std::error_code ec;
    if (!fs::is_regular_file(stub, ec)) throw Failure(stub, "no setup program here (give --stub)");
    std::ifstream in(stub, std::ios::binary);
    char magic[4] = {};
    // The literal is split because 'E' is a hex digit: written in one piece, the escape would take
    // it in as part of the number.
    if (!in.read(magic, 4) || std::string(magic, 4) !=
                                  "\x7f"
                                  "ELF")
        throw Failure(stub, "not an executable (ELF)");
    kitpkg::Payload payload;
    std::string why;
    // NoPayload is the one result that passes; a damaged payload is refused just like an intact
    // one.
    if (kitpkg::ReadPayload(stub, payload, why) != kitpkg::ReadResult::NoPayload)
        throw Failure(stub, "already carries a payload: give the bare setup program");
    // The count of bytes that CopyPrefix takes over, so a signature on the stub does not end up in
    // front of the payload.
    const auto size = platform::UnsignedContentSize(stub);
    if (!size) throw Failure(stub, "cannot be read");
    return *size;
}

// Copies the first size bytes of path to out in blocks of up to 64 KiB; 150000 bytes go as 65536,
// 65536 and 18928. A file that ends before size bytes counts as a failure, and size 0 copies
// nothing.
bool CopyPrefix(const std::string& path, uint64_t size, std::FILE* out) {
    std::ifstream in(path, std::ios::binary);
    std::string buf(1 << 16, '\0');
    while (size > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(size, buf.size()));
        if (!in.read(buf.data(), static_cast<std::streamsize>(n)) || std::fwrite(buf.data(), 1, n, out) != n)
            return false;
        size -= n;
    }
    return true;
}

// Checks all its input before the output is touched, then writes stub, manifest, icon and product
// entries in one go. Mistakes in the command line throw UsageError and bad input throws Failure;
// RunSubcommand turns both into the printed line and the exit code.
int Package(const std::vector<std::string>& args) {
    const Arguments a = ParseArguments(args, {"folder", "exe", "icon", "name", "id", "version", "out", "stub",
                                              "categories", "wm-class", "downloader-id"});
    if (!a.positional.empty()) throw UsageError("unexpected argument " + a.positional.front());
    const std::string folderArg = a.Required("folder"), exe = a.Required("exe"), icon = a.Required("icon"),
                      name = a.Required("name"), id = a.Required("id"), version = a.Required("version"),
                      out = a.Required("out");
    // The default is worked out even when --stub is given, which does no harm as DefaultStub does
    // not check that the file exists.
    const std::string stub = a.Optional("stub", DefaultStub());
    // "bin/app" gives "app", which also serves as the window class unless --wm-class is given.
    const std::string exeFile = fs::path(exe).filename().string();
    const std::string categories = a.Optional("categories", "Utility;");
    const std::string wmClass = a.Optional("wm-class", exeFile);

    const std::string downloaderId = a.Optional("downloader-id");
    // Leaving the option out is fine; once given, it has to parse to a number above 0.
    if (a.Has("downloader-id") && kitpkg::ParseDownloaderId(downloaderId) <= 0)
        throw UsageError("--downloader-id needs a whole number above 0");

    const fs::path folder = CheckFolder(folderArg);
    CheckExe(folder, exe);
    CheckIcon(icon);
    // The Fault functions return the reason as text, and an empty text means the value is
    // accepted.
    if (const std::string why = kitpkg::ProductNameFault(name); !why.empty()) throw Failure("--name " + name, why);
    if (const std::string why = kitpkg::DesktopIdFault(id); !why.empty()) throw Failure("--id " + id, why);
    if (const std::string why = kitpkg::VersionFault(version); !why.empty()) throw Failure("--version " + version, why);
    if (const std::string why = kitpkg::DesktopTextFault(categories); !why.empty())
        throw Failure("--categories " + categories, why);
    if (const std::string why = kitpkg::DesktopTextFault(wmClass); !why.empty())
        throw Failure("--wm-class " + wmClass, why);
    std::error_code ec;
    // The output may not exist yet, which weakly_canonical allows. Resolving links matters for the
    // Inside test below, which would otherwise miss an output folder that is a link into the
    // product.
    const fs::path outPath = fs::weakly_canonical(fs::absolute(out), ec);
    if (ec || !fs::is_directory(outPath.parent_path(), ec)) throw Failure(out, "its folder does not exist");
    // Otherwise a package left there by an earlier run would be collected as one of the product's
    // files.
    if (Inside(folder, outPath)) throw Failure(out, "lies inside the product folder");
    const uint64_t stubSize = CheckStub(stub);
    // Runs before the output is opened, so a file that cannot be packed stops the command while an
    // existing package is still untouched.
    const auto entries = CollectProduct(folder);

    kitpkg::Manifest manifest = {{"role", "install"},  {"name", name}, {"id", id},
                                 {"version", version}, {"exe", exe},   {"categories", categories},
                                 {"wm_class", wmClass}};
    // Without the option the key is left out altogether, not stored with an empty value.
    if (!downloaderId.empty()) manifest[kitpkg::kDownloaderIdKey] = downloaderId;
    // Names the file to blame if writing fails. It starts as the output, and the callback, which
    // captures it by reference, changes it when a source file is at fault.
    std::string fault = out;
    const bool written = platform::ReplaceFileAtomically(out, 0755, [&](std::FILE* file) {
        if (!CopyPrefix(stub, stubSize, file)) {
            fault = stub;
            return false;
        }
        kitpkg::PayloadWriter writer(file);
        // Add returns nothing: a failure stays in the writer and shows in the result of Finish.
        // AddFile is tested at once, because it has a source file to name.
        writer.Add(kitpkg::Kind::Manifest, 0644, ".manifest", kitpkg::EncodeManifest(manifest));
        // The icon is stored under the desktop id, the same name that the entry's Icon key uses,
        // and not under its original file name.
        if (!writer.AddFile(kitpkg::Kind::Icon, 0644, id + ".png", icon)) {
            fault = icon;
            return false;
        }
        // Keeps the sorted order, so each folder's entry is written ahead of the entries below it.
        for (const auto& e : entries) {
            if (e.kind == kitpkg::Kind::Link) {
                // For a link, source holds the target text, which is itself the entry's data; no
                // file is opened.
                writer.Add(e.kind, e.mode, e.name, e.source);
            } else if (e.kind == kitpkg::Kind::Folder) {
                writer.Add(e.kind, e.mode, e.name, {});
            } else if (!writer.AddFile(e.kind, e.mode, e.name, e.source)) {
                fault = e.source;
                return false;
            }
        }
        // Writes the trailer, so it must follow the last entry; its result also covers the earlier
        // Add calls.
        return writer.Finish();
    });
    // fault still equal to out means that no source file was blamed, which selects the wording.
    if (!written) throw Failure(fault, fault == out ? "cannot be written" : "cannot be copied into the package");
    // Passing ec keeps file_size from throwing, so a package already written is not reported as a
    // failure just because its size could not be read.
    std::cout << out << ": the installer package of " << name << " " << version << ", " << fs::file_size(out, ec)
              << " bytes\n";
    return kExitOk;
}

}  // namespace

int RunPackage(const std::vector<std::string>& args) { return RunSubcommand(args, kUsage, Package); }

}  // namespace kit
