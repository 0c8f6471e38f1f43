#pragma once
#include <string>

namespace report {

// What the reporter needs of the main window. Called from whichever thread
// adds a funnel event, so implementations must be safe to call from any thread.
class ReportHost {
public:
    virtual ~ReportHost() = default;
    // The configuration's Software_version.
    virtual std::string ProductVersion() const = 0;
    // The current EnumLanguage value of the user interface.
    virtual int UiLanguage() const = 0;
};

// Who sends the usage events: the product configuration's ids and names,
// the working folder and the window's ReportHost (not owned).
struct ReportIdentity {
    int downloaderId = 0, siteId = 0, languageId = 0;
    std::string productName, extraDownloadUrl;
    bool toolkit = false;
    std::string workFolder;
    int mainPid = 0;
    ReportHost* host = nullptr;
};

}  // namespace report
