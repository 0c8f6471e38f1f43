#pragma once
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Environment;

// Well-known folders. Paths come without a trailing "/".
class Folders {
public:
    virtual ~Folders() = default;
    virtual std::string ExecutablePath() const = 0;
    virtual std::string ExecutableDir() const = 0;
    // The private per-user working folder (mode 0700, ours alone), made if
    // missing and checked on every call. Empty when it cannot be made or
    // fails the check (then the log says why).
    virtual std::string TempFolder() const = 0;
    // XDG desktop directory, ~/Desktop by default.
    virtual std::string DesktopFolder() const = 0;
    // XDG download directory (`xdg-user-dir DOWNLOAD`), ~/Downloads by
    // default. Not made here: it may not exist yet.
    virtual std::string DownloadFolder() const = 0;
    // /opt for root, else ~/.local/opt.
    virtual std::string ProgramFilesFolder() const = 0;
    // Where the persistent registry store lives.
    virtual std::string RegistryFolder() const = 0;
    // $XDG_RUNTIME_DIR when it is a folder of ours, else the temporary folder.
    virtual std::string RuntimeFolder() const = 0;
};

class LinuxFolders final : public Folders {
public:
    explicit LinuxFolders(const Environment& env);
    std::string ExecutablePath() const override;
    std::string ExecutableDir() const override;
    std::string TempFolder() const override;
    std::string DesktopFolder() const override;
    std::string DownloadFolder() const override;
    std::string ProgramFilesFolder() const override;
    std::string RegistryFolder() const override;
    std::string RuntimeFolder() const override;

    // $XDG_CACHE_HOME/online-installer (~/.cache/...), or
    // /var/cache/online-installer for root: what TempFolder() makes and checks.
    std::string PrivateFolderPath() const;

private:
    // $HOME when it names a folder of ours, else the password database's.
    std::string Home() const;
    // The folder user-dirs.dirs gives for that XDG_<name>_DIR, else fallback.
    std::string UserDir(const std::string& name, const std::string& fallback) const;
    const Environment& env_;
};

// The XDG base folder the variable name gives (XDG_CACHE_HOME...), when it is
// ours: an absolute path of a folder we own, or, not made yet, one whose
// nearest existing parent we own. Another user's (an inherited environment
// under sudo -E) would hand us files they planted. Root's count too, so a
// run as root with folders of its own keeps them; with none, root keeps the
// machine's folders under /var.
std::optional<std::string> OurXdgFolder(const Environment& env, const char* name);

// Logs " Working folder refused, <folder>: <why>", once per distinct text.
void LogRefusedFolder(const std::string& folder, const std::string& why);

// Creates a folder and all missing parents; true when it exists afterwards.
bool MakeFolders(const std::string& path);
// The same, adding to made the folders this call created, deepest first:
// only those, so a caller can take back what it made and nothing else.
bool MakeFolders(const std::string& path, std::vector<std::string>& made);
// Removes the folder only when it is an empty folder (never a link, never
// a folder with anything in it); true when it was removed.
bool RemoveEmptyFolder(const std::string& path);

}  // namespace platform
