#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// A promotional banner as the data service describes it.
struct BannerRecord {
    std::string bannerUrl;
    std::string jumpUrl;
    std::string prompt;
    std::string localPath;
    int sort = 0;
};

// One consistent set of the configuration's fields. A set never changes once
// published: every change copies it, changes the copy and swaps it in whole,
// so a reader holding one never sees fields of two answers.
struct ConfigureFields {
    int state = 1;       // CConfigure::State
    int loadSource = 0;  // CConfigure::LoadSource
    int64_t fileContentLength = 0;
    int downloaderId = 0, softwareId = 0, siteId = 0, languageId = 0;
    int gifDuration = 0, needStartFlag = 0, adminFlag = 0, mainPid = 0, isToolkit = 0, startSubProgram = 0;
    uint32_t themeColor = 0;
    std::string softwareName, softwareVersion, processName, installUrl;
    std::string extraDownloadUrl, bannerUrl, licensefileUrl, md5, downloadUrl, cnetDownloadUrl, md5Extra;
    std::vector<std::string> languages;
    std::vector<std::string> forbidCountries;
    std::vector<std::string> directUrls;
    int downloaderType = 3;
    std::string privacyUrl, licenseUrl;
    std::string requestUrl;
    std::string rawAnswer;
    // What the skin says of itself at start, which no answer changes: the
    // company folder (install folder, registry key, firewall entry) and the
    // product a kit package must name.
    std::string companyFolder;
    int brandedDownloaderId = 0;
    std::string brandedName, brandedVersion;
};

// The company part of the install folder, the registry key and the firewall
// entry: Company_folder, else (a skin without one) the product's name.
std::string CompanyFolderOf(const ConfigureFields& fields);

// The install folder rule: path with "/" and name appended, unless the path
// already holds name somewhere. The folder button adds no "/" to a path that
// ends in one; the install folder is composed as it is, a second "/" and all.
enum class FolderSeparator { Always, UnlessPresent };
std::string WithProductFolder(const std::string& path, const std::string& name,
                              FolderSeparator separator = FolderSeparator::Always);

// An address that names no installer (not ending in ".exe", case counted):
// the file is only downloaded and handed to the user.
bool IsDownloadOnlyAddress(const std::string& address);

// The product configuration of this build: the keys of the embedded
// "configure/configure.xml" (read from the window's hidden labels, see
// ConfigureLabels.h), the download information of the server's answer or of
// the embedded fallback, and the per-language links and banners of the data
// service.
// One object per process. Every accessor may be called from any thread.
class CConfigure {
public:
    enum State { kNoDownloadInfo = 1, kDownloadInfoPresent = 2 };
    enum LoadSource { kLoadedNothing = 0, kLoadedFromXml = 1, kLoadedFromFile = 2 };

    using Snapshot = std::shared_ptr<const ConfigureFields>;

    CConfigure();
    CConfigure(const CConfigure&) = delete;
    CConfigure& operator=(const CConfigure&) = delete;

    void printContent() const;

    // The current fields, all from one change; read several fields through it.
    Snapshot Current() const;
    // Copies the fields, lets change edit the copy and swaps it in; returns
    // what was swapped in. Changes are serialised; change must not log or
    // call into this object.
    Snapshot Update(const std::function<void(ConfigureFields&)>& change);
    // Appends Download_url then Extra_download_url of fields when neither is
    // on a delivery host ("//cdn.", "//dl.").
    static void FillDirectUrls(ConfigureFields& fields);

    // Conversions of label texts.
    static int ToInt(const std::string& text);
    static int64_t ToInt64(const std::string& text);
    static uint32_t ToColor(const std::string& text);
    static std::vector<std::string> SplitList(const std::string& text, char separator);
    static std::string StripLineBreaks(const std::string& text);

    // Single fields; read several through Current().
    int GetState() const;
    void SetState(int state);
    int GetLoadSource() const;
    int64_t GetFileContentLength() const;
    int GetDownloaderId() const;
    int GetSoftwareId() const;
    int GetGifDuration() const;
    void SetGifDuration(int ms);
    int GetNeedStartFlag() const;
    int GetMainPid() const;
    int GetIsToolkit() const;
    std::string GetSoftwareName() const;
    std::string GetSoftwareVersion() const;
    std::string GetProcessName() const;
    std::string GetExtraDownloadUrl() const;
    std::vector<std::string> GetLanguages() const;
    std::vector<std::string> GetForbidCountries() const;
    std::vector<std::string> GetDirectUrls() const;
    void SetRequestUrl(std::string url);
    void SetRawAnswer(std::string text);

    // The user's country ("SE"); logs it. Empty when unknown.
    std::string GetSystemRegion() const;
    bool IsForbiddenCountry(const std::string& code) const;
    // The data service's link for the language, else the one of configure.xml.
    std::string GetPrivacyLink(const std::string& languageCode) const;
    std::string GetLicenseLink(const std::string& languageCode) const;
    void SetLinks(const std::string& languageCode, const std::string& privacy, const std::string& license);
    void SetBanner(int key, const BannerRecord& record);
    BannerRecord GetBanner(int key) const;
    std::map<int, BannerRecord> GetBanners() const;
    bool IsExtraTextDownloader() const;
    bool IsAltSite() const;
    bool IsJpCodeDownloader() const;

private:
    std::mutex updateMutex_;            // serialises Update
    mutable std::mutex snapshotMutex_;  // guards only the pointer below
    Snapshot fields_;

    // The record's lock around the link and banner maps.
    mutable std::mutex mapsMutex_;
    std::map<int, BannerRecord> banners_;
    std::map<std::string, std::pair<std::string, std::string>> links_;
};
