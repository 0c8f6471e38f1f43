#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CConfigure;
namespace config {
class LabelSource;
}

// Names of the files a run works with. The two control texts are taken once
// (they are the hidden configuration labels and never change), so every
// method may be called from any thread.
class WorkFiles {
public:
    WorkFiles(std::string extraDownloadUrlText, std::string softwareNameText, const CConfigure& config,
              std::string runTimestamp);
    static WorkFiles FromLabels(const config::LabelSource& labels, const CConfigure& config,
                                const std::string& runTimestamp);

    // Last segment of Extra_download_url up to its first "."; else Software_name.
    std::string GetPackageBaseName() const;
    // Last segment cut before its last ".", "_", version or run timestamp,
    // then ".exe" or ".apk".
    std::string GetPackageFileName(bool withVersion) const;
    // The working folder (log, galog.json, banners, the download in
    // progress): the private temporary folder plus the base name, made 0700
    // and checked; empty when that is refused. Never the user's folders, for
    // download-only packages too.
    std::string PrepareWorkFolder() const;
    // Temporary folder, base name and a closing "/"; false when it cannot be
    // made or is not private to us.
    bool GetDownloadFolder(std::string& folder) const;
    // The package of this version and its task file.
    void DeletePackageFiles() const;
    // Where a download-only package (the extra address is not an installer)
    // is handed to the user: their download folder plus the package file
    // name. Only the finished, checked file goes there.
    std::string DownloadOnlyPackagePath() const;
    // Moves the finished download-only package from the working folder to
    // DownloadOnlyPackagePath() (its folder made when missing, refused when
    // others could change it) and answers that path; empty on failure, when
    // the package stays where it was.
    std::string DeliverDownloadOnlyPackage(const std::string& package) const;

    // The install folder of a start: made with its missing parents, the ones
    // made remembered, to be taken back when the run ends without an
    // installation. Each call is a new start; its number is in start. False
    // when the folder is not there afterwards. Any thread; copies share the
    // record, and making and removing never interleave.
    bool MakeInstallFolder(const std::string& folder, int& start) const;
    // Removes the remembered folders deepest first, each only while it is an
    // empty folder, and forgets them; answers the ones removed. Given a start,
    // only while no later start has made or reused them (a retry).
    std::vector<std::string> RemoveMadeFolders(int start = 0) const;
    // The number of the newest start (0 before any).
    int LastStart() const;

private:
    std::string DownloadFolderPath() const;

    std::string extraDownloadUrl_;
    std::string softwareName_;
    const CConfigure& config_;
    std::string runTimestamp_;
    struct MadeFolders {
        std::mutex mutex;
        std::vector<std::string> folders;
        int start = 0;
    };
    std::shared_ptr<MadeFolders> made_ = std::make_shared<MadeFolders>();
};
