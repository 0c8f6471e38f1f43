#pragma once
#include <string>

class CConfigure;
namespace toolkit {
class WindowView;
}

// Names of the files a run works with. The two control texts are taken once
// (they are the hidden configuration labels and never change), so every
// method may be called from any thread.
class WorkFiles {
public:
    WorkFiles(std::string extraDownloadUrlText, std::string softwareNameText, const CConfigure& config,
              std::string runTimestamp);
    static WorkFiles FromView(const toolkit::WindowView& view, const CConfigure& config,
                              const std::string& runTimestamp);

    // Last segment of Extra_download_url up to its first "."; else Software_name.
    std::string GetPackageBaseName() const;
    // Last segment cut before its last ".", "_", version or run timestamp,
    // then ".exe" or ".apk".
    std::string GetPackageFileName(bool withVersion) const;
    // Temporary folder (".exe" packages) or Desktop, plus the base name;
    // created with its parents, a failure ignored. Below the temporary
    // folder it is private (0700, checked); empty when that is refused.
    std::string PrepareWorkFolder() const;
    // Temporary folder, base name and a closing "/"; false when it cannot be
    // made or is not private to us.
    bool GetDownloadFolder(std::string& folder) const;
    // The package of this version and its task file.
    void DeletePackageFiles() const;

    const std::string& RunTimestamp() const { return runTimestamp_; }

private:
    std::string DownloadFolderPath() const;

    std::string extraDownloadUrl_;
    std::string softwareName_;
    const CConfigure& config_;
    std::string runTimestamp_;
};
