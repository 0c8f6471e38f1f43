#include "config/CConfigure.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <string>
#include <vector>

#include "config/DeliveryHost.h"
#include "log/Log.h"
#include "platform/Locale.h"
#include "platform/Os.h"
#include "toolkit/WindowView.h"

namespace {

bool Has(const toolkit::WindowView& view, const char* key) { return view.HasControl(key); }

// Leading blanks, optional sign, leading digits; anything else gives 0.
int64_t LeadingNumber(const std::string& text, int64_t lo, int64_t hi) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t v = 0;
    bool overflow = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        int digit = text[i++] - '0';
        if (!overflow && v > (INT64_MAX - digit) / 10) overflow = true;
        if (!overflow) v = v * 10 + digit;
    }
    if (overflow) return negative ? lo : hi;
    v = negative ? -v : v;
    return std::clamp(v, lo, hi);
}

}  // namespace

int CConfigure::ToInt(const std::string& text) {
    return static_cast<int>(LeadingNumber(text, INT_MIN, INT_MAX));
}

int64_t CConfigure::ToInt64(const std::string& text) { return LeadingNumber(text, INT64_MIN, INT64_MAX); }

uint32_t CConfigure::ToColor(const std::string& text) {
    std::string hex = text;
    if (!hex.empty() && hex.front() == '#') hex.erase(0, 1);
    uint64_t v = 0;
    for (char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) break;
        v = (v << 4) | static_cast<uint64_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                                        : std::tolower(c) - 'a' + 10);
        if (v > UINT32_MAX) return UINT32_MAX;
    }
    return static_cast<uint32_t>(v);
}

std::vector<std::string> CConfigure::SplitList(const std::string& text, char separator) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    size_t start = 0;
    while (true) {
        size_t pos = text.find(separator, start);
        out.push_back(text.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
        if (pos == std::string::npos) break;
        start = pos + 1;
    }
    return out;
}

std::string CConfigure::StripLineBreaks(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

void CConfigure::LoadFromLayout(const toolkit::WindowView& view) {
    auto text = [&](const char* key) { return view.GetText(key); };
    std::lock_guard<std::mutex> lock(fieldsMutex_);
    auto readInt = [&](const char* key, int& field) {
        if (Has(view, key)) field = ToInt(text(key));
    };
    readInt("Downloader_id", downloaderId_);
    readInt("Site_id", siteId_);
    readInt("Language_id", languageId_);
    readInt("Gif_duration", gifDuration_);
    readInt("NeedStart_flag", needStartFlag_);
    readInt("admin_flag", adminFlag_);
    if (Has(view, "Software_name")) softwareName_ = text("Software_name");
    if (Has(view, "Extra_download_url")) extraDownloadUrl_ = StripLineBreaks(text("Extra_download_url"));
    if (Has(view, "theme_color")) themeColor_ = ToColor(text("theme_color"));
    languages_.clear();
    if (Has(view, "Language_str")) languages_ = SplitList(text("Language_str"), '#');
    readInt("MainPid", mainPid_);
    if (Has(view, "PrivacyUrl")) privacyUrl_ = text("PrivacyUrl");
    if (Has(view, "LicenseUrl")) licenseUrl_ = text("LicenseUrl");
    readInt("IsToolkit", isToolkit_);
    readInt("StartSubProgram", startSubProgram_);
    forbidCountries_.clear();
    if (Has(view, "ForbidCountries")) forbidCountries_ = SplitList(text("ForbidCountries"), ',');
}

void CConfigure::ResetDownloadInfo() {
    std::lock_guard<std::mutex> lock(fieldsMutex_);
    fileContentLength_ = 0;
    softwareId_ = 0;
    state_ = kNoDownloadInfo;
    loadSource_ = kLoadedNothing;
    softwareName_.clear();
    softwareVersion_.clear();
    downloadUrl_.clear();
    md5_.clear();
    processName_.clear();
    installUrl_.clear();
    bannerUrl_.clear();
    licensefileUrl_.clear();
    directUrls_.clear();
}

int CConfigure::LoadFallbackFromLayout(const toolkit::WindowView& view) {
    ResetDownloadInfo();
    {
        std::lock_guard<std::mutex> lock(fieldsMutex_);
        auto readInt = [&](const char* key, int& field) {
            if (Has(view, key)) field = ToInt(view.GetText(key));
        };
        auto readText = [&](const char* key, std::string& field, bool stripBreaks) {
            if (Has(view, key)) field = stripBreaks ? StripLineBreaks(view.GetText(key)) : view.GetText(key);
        };
        readInt("Downloader_id", downloaderId_);
        readInt("Software_id", softwareId_);
        readInt("Site_id", siteId_);
        readInt("Language_id", languageId_);
        readText("Software_name", softwareName_, false);
        readText("Software_version", softwareVersion_, false);
        readText("Process_name", processName_, true);
        readText("Install_url", installUrl_, false);
        readText("Download_url", downloadUrl_, true);
        readText("Extra_download_url", extraDownloadUrl_, true);
        readText("Banner_url", bannerUrl_, false);
        readText("Licensefile_url", licensefileUrl_, false);
        readText("Md5", md5_, false);
        if (Has(view, "Filesize")) fileContentLength_ = ToInt64(view.GetText("Filesize"));
        readText("Md5_extra", md5Extra_, false);
        readText("Cnet_download_url", cnetDownloadUrl_, false);
        state_ = kDownloadInfoPresent;
        loadSource_ = kLoadedFromFile;
        downloaderType_ = 1;
    }
    FillDirectUrls();
    return 1;
}

void CConfigure::FillDirectUrls() {
    std::lock_guard<std::mutex> lock(fieldsMutex_);
    for (const std::string* url : {&downloadUrl_, &extraDownloadUrl_}) {
        if (url->empty() || FuntionImpl::IsDeliveryHostUrl(*url)) continue;
        directUrls_.push_back(*url);
    }
}

void CConfigure::printContent() const {
    // Built under the field lock, logged after it: the logger takes a lock of its own.
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(fieldsMutex_);
        const char* source = loadSource_ == kLoadedFromFile ? "File"
                             : loadSource_ == kLoadedFromXml ? "XML"
                                                             : "Nothing";
        lines = {" Configure Load From " + std::string(source) + "! ",
                 " [File ContentLength]: " + std::to_string(fileContentLength_),
                 " [Downloader Id]: " + std::to_string(downloaderId_),
                 " [SoftWare Id]: " + std::to_string(softwareId_),
                 " [Site Id]: " + std::to_string(siteId_),
                 " [Language Id]: " + std::to_string(languageId_),
                 " [Software Name]: " + softwareName_,
                 " [Software Version]: " + softwareVersion_,
                 " [Remote Path]: " + downloadUrl_,
                 " [MD5 String]: " + md5_,
                 " [Process Name]: " + processName_,
                 " [Install Url]: " + installUrl_,
                 " [Banner Url]: " + bannerUrl_,
                 " [Licensefile Url]: " + licensefileUrl_,
                 " [Extra Download Url]: " + extraDownloadUrl_,
                 " [Cnet Download Url]: " + cnetDownloadUrl_,
                 " [MD5 Extra String]: " + md5Extra_};
    }
    for (const std::string& line : lines) LOG(INFO) << line;
}

#define OI_FIELD(Type, Getter, Setter, member)              \
    Type CConfigure::Getter() const {                       \
        std::lock_guard<std::mutex> lock(fieldsMutex_);     \
        return member;                                      \
    }                                                       \
    void CConfigure::Setter(Type v) {                       \
        std::lock_guard<std::mutex> lock(fieldsMutex_);     \
        member = std::move(v);                                       \
    }
#define OI_GETTER(Type, Getter, member)                     \
    Type CConfigure::Getter() const {                       \
        std::lock_guard<std::mutex> lock(fieldsMutex_);     \
        return member;                                      \
    }

OI_FIELD(int, GetState, SetState, state_)
OI_FIELD(int, GetLoadSource, SetLoadSource, loadSource_)
OI_FIELD(int, GetDownloaderType, SetDownloaderType, downloaderType_)
OI_FIELD(int64_t, GetFileContentLength, SetFileContentLength, fileContentLength_)
OI_FIELD(int, GetDownloaderId, SetDownloaderId, downloaderId_)
OI_FIELD(int, GetSoftwareId, SetSoftwareId, softwareId_)
OI_FIELD(int, GetSiteId, SetSiteId, siteId_)
OI_FIELD(int, GetLanguageId, SetLanguageId, languageId_)
OI_FIELD(int, GetGifDuration, SetGifDuration, gifDuration_)
OI_GETTER(int, GetNeedStartFlag, needStartFlag_)
OI_GETTER(int, GetAdminFlag, adminFlag_)
OI_GETTER(int, GetMainPid, mainPid_)
OI_GETTER(int, GetIsToolkit, isToolkit_)
OI_GETTER(int, GetStartSubProgram, startSubProgram_)
OI_GETTER(uint32_t, GetThemeColor, themeColor_)
OI_FIELD(std::string, GetSoftwareName, SetSoftwareName, softwareName_)
OI_FIELD(std::string, GetSoftwareVersion, SetSoftwareVersion, softwareVersion_)
OI_FIELD(std::string, GetProcessName, SetProcessName, processName_)
OI_FIELD(std::string, GetInstallUrl, SetInstallUrl, installUrl_)
OI_FIELD(std::string, GetDownloadUrl, SetDownloadUrl, downloadUrl_)
OI_FIELD(std::string, GetExtraDownloadUrl, SetExtraDownloadUrl, extraDownloadUrl_)
OI_FIELD(std::string, GetBannerUrl, SetBannerUrl, bannerUrl_)
OI_FIELD(std::string, GetLicensefileUrl, SetLicensefileUrl, licensefileUrl_)
OI_FIELD(std::string, GetMd5, SetMd5, md5_)
OI_FIELD(std::string, GetCnetDownloadUrl, SetCnetDownloadUrl, cnetDownloadUrl_)
OI_FIELD(std::string, GetMd5Extra, SetMd5Extra, md5Extra_)
OI_FIELD(std::string, GetRequestUrl, SetRequestUrl, requestUrl_)
OI_FIELD(std::string, GetRawAnswer, SetRawAnswer, rawAnswer_)
OI_GETTER(std::vector<std::string>, GetLanguages, languages_)
OI_GETTER(std::vector<std::string>, GetForbidCountries, forbidCountries_)
OI_GETTER(std::vector<std::string>, GetDirectUrls, directUrls_)
OI_GETTER(std::string, GetDefaultPrivacyUrl, privacyUrl_)
OI_GETTER(std::string, GetDefaultLicenseUrl, licenseUrl_)

#undef OI_FIELD
#undef OI_GETTER

void CConfigure::ClearDirectUrls() {
    std::lock_guard<std::mutex> lock(fieldsMutex_);
    directUrls_.clear();
}

std::string CConfigure::GetSystemRegion() const {
    std::string region = platform::Os().locale->UserRegion();
    LOG(INFO) << " System Region info is : " << region;
    return region;
}

bool CConfigure::IsForbiddenCountry(const std::string& code) const {
    std::lock_guard<std::mutex> lock(fieldsMutex_);
    return std::find(forbidCountries_.begin(), forbidCountries_.end(), code) != forbidCountries_.end();
}

std::string CConfigure::GetPrivacyLink(const std::string& languageCode) const {
    {
        std::lock_guard<std::mutex> lock(mapsMutex_);
        auto it = links_.find(languageCode);
        if (it != links_.end() && !it->second.first.empty()) return it->second.first;
    }
    return GetDefaultPrivacyUrl();
}

std::string CConfigure::GetLicenseLink(const std::string& languageCode) const {
    {
        std::lock_guard<std::mutex> lock(mapsMutex_);
        auto it = links_.find(languageCode);
        if (it != links_.end() && !it->second.second.empty()) return it->second.second;
    }
    return GetDefaultLicenseUrl();
}

void CConfigure::SetLinks(const std::string& languageCode, const std::string& privacy, const std::string& license) {
    std::lock_guard<std::mutex> lock(mapsMutex_);
    links_[languageCode] = {privacy, license};
}

void CConfigure::SetBanner(int key, const BannerRecord& record) {
    std::lock_guard<std::mutex> lock(mapsMutex_);
    banners_[key] = record;
}

BannerRecord CConfigure::GetBanner(int key) const {
    std::lock_guard<std::mutex> lock(mapsMutex_);
    auto it = banners_.find(key);
    return it == banners_.end() ? BannerRecord{} : it->second;
}

std::map<int, BannerRecord> CConfigure::GetBanners() const {
    std::lock_guard<std::mutex> lock(mapsMutex_);
    return banners_;
}

bool CConfigure::IsExtraTextDownloader() const {
    const int id = GetDownloaderId();
    for (int v : {67, 68, 69, 128, 135, 157, 169, 226, 263, 285})
        if (id == v) return true;
    return false;
}

bool CConfigure::IsAltSite() const {
    const int id = GetSiteId();
    for (int v : {54, 93, 118, 127, 133, 290})
        if (id == v) return true;
    return false;
}

bool CConfigure::IsJpCodeDownloader() const {
    const int id = GetDownloaderId();
    for (int v : {117, 118, 119, 120, 122, 123, 124, 125})
        if (id == v) return true;
    return false;
}
