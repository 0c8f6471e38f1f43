#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/UsageSink.h"

class IDownloadProgress;

namespace install {

class InstallSession;

// The tool-kit phases that follow the main package's download, check and
// installation. Only a sub-program installer that ran and failed fails the
// installation; a sub-program that could not be fetched or checked is left out.
class SubPrograms {
public:
    // events: where the sub-programs' usage events go; not owned.
    SubPrograms(InstallSession& session, IDownloadProgress* progress, report::UsageSink& events)
        : session_(session), progress_(progress), events_(events) {}

    // Adds the sizes of the sub-programs whose download starts to bytes.
    void DownloadSubPrograms(int64_t& bytes);
    void CheckSubPrograms();
    // A sub-program installer that ended with a non-zero status: that status
    // and its log file. The later ones are not run.
    struct Failure {
        int status = 0;
        std::string logFile;
    };
    std::optional<Failure> InstallSubPrograms(const std::string& languageCode, const std::string& tracking);

private:
    InstallSession& session_;
    IDownloadProgress* progress_;
    report::UsageSink& events_;
    std::vector<bool> signatureOk_;
    std::vector<std::string> runCopies_;  // what was verified, and what runs
};

}  // namespace install
