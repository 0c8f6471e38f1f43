#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace install {

class InstallHost;

// The tool-kit phases that follow the main package's download, check and
// installation. None of them can fail the installation.
class SubPrograms {
public:
    explicit SubPrograms(InstallHost& host) : host_(host) {}

    // Adds the sizes of the sub-programs whose download starts to bytes.
    void DownloadSubPrograms(int64_t& bytes);
    void CheckSubPrograms();
    void InstallSubPrograms(const std::string& languageCode, const std::string& tracking);

    // The command line of a sub-program installer.
    static std::string CommandLine(const std::string& targetFolder, const std::string& languageCode,
                                   const std::string& logPath, const std::string& tracking);
    // The same as the installer receives it: one argument per option, the
    // folder and the log path whole, whatever they contain.
    static std::vector<std::string> CommandArgs(const std::string& targetFolder, const std::string& languageCode,
                                                const std::string& logPath, const std::string& tracking);

private:
    InstallHost& host_;
    std::vector<bool> signatureOk_;
    std::vector<std::string> runCopies_;  // what was verified, and what runs
};

}  // namespace install
