#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "report/UsageSink.h"

class CConfigure;

namespace queries {

// One sub-program of a tool kit as the kit service describes it.
struct SubProgramRecord {
    int pid = 0;
    int parentPid = 0;
    int downloaded = 0;  // set by the install flow once its download succeeded
    std::string download;
    std::string fileSize;
    std::string fileMd5;
    std::string launchName;
    std::string installDir;
};

// The four parallel lists of sub-program information. The sub-program query
// appends while the install flow may already read: every call holds one lock,
// and an element is appended to all four lists at once, so index i of a
// snapshot always names the same sub-program everywhere.
class SubProgramLists {
public:
    struct Lists {
        std::vector<SubProgramRecord> records;
        std::vector<std::string> urls;     // download addresses
        std::vector<std::string> files;    // working folder + "/" + local file name
        std::vector<std::string> folders;  // install folders (relative to the install path)
    };

    void Clear();
    // Appends record to the records, its address and install folder to their
    // lists and localFile to the files.
    void Append(const SubProgramRecord& record, const std::string& localFile);
    Lists Snapshot() const;
    size_t Size() const;
    // True when no sub-program has been listed yet.
    bool Empty() const;
    // Sets record i's downloaded flag; false when i is out of range.
    bool SetDownloaded(size_t i, int flag);

private:
    mutable std::mutex mutex_;
    Lists lists_;
};

// What the background queries need of the main window. The window (and the
// install flow's host) derive from it; tests use a small recording host.
// Every member may be called from any thread.
class QueryHost {
public:
    virtual ~QueryHost() = default;

    // Posts a window message; must not block.
    virtual void PostWindowMessage(int message, int64_t wParam) = 0;
    // The one product configuration of the process.
    virtual CConfigure& Config() = 0;
    // The working folder (log, banner images, sub-program files), without a
    // trailing "/". It may not exist yet.
    virtual std::string WorkFolder() const = 0;
    // The current user-interface language (EnumLanguage value).
    virtual int CurrentLanguage() const = 0;
    // Where the queries' and the install flow's usage events go.
    virtual report::UsageSink& UsageEvents() = 0;
    // Full path of the running program; its file name carries the rnclid.
    virtual std::string ModulePath() const;
    // Loads a downloaded banner image into the window's image cache; true
    // when the file is a readable image. The default only decodes it.
    virtual bool LoadBannerImage(const std::string& path);

    // Set by the install thread first thing; the asynchronous
    // download-information query then leaves the parsing to it.
    bool IsInstallStarted() const { return installStarted_.load(); }
    void SetInstallStarted(bool started) { installStarted_.store(started); }

    // The lists the sub-program query fills (the installation's own).
    virtual SubProgramLists& SubPrograms() = 0;

    // The country of the public IP address, empty until a lookup succeeded.
    std::string IpCountry() const;
    void SetIpCountry(const std::string& code);

private:
    std::atomic<bool> installStarted_{false};
    mutable std::mutex ipMutex_;
    std::string ipCountry_;
};

}  // namespace queries
