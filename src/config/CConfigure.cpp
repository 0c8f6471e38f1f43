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
#include "text/Text.h"

namespace {

// Leading blanks, optional sign, leading digits; anything else gives 0.
int64_t LeadingNumber(const std::string& text, int64_t lo, int64_t hi) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    // The sign is consumed here, so a second one ends the number: "--5" gives 0.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t v = 0;
    bool overflow = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        int digit = text[i++] - '0';
        // Tested before multiplying, as signed overflow is undefined. After an overflow the
        // remaining digits are still consumed, and the result is the limit on the sign's side.
        if (!overflow && v > (INT64_MAX - digit) / 10) overflow = true;
        if (!overflow) v = v * 10 + digit;
    }
    if (overflow) return negative ? lo : hi;
    v = negative ? -v : v;
    return std::clamp(v, lo, hi);
}

}  // namespace

int CConfigure::ToInt(const std::string& text) { return static_cast<int>(LeadingNumber(text, INT_MIN, INT_MAX)); }

int64_t CConfigure::ToInt64(const std::string& text) { return LeadingNumber(text, INT64_MIN, INT64_MAX); }

uint32_t CConfigure::ToColor(const std::string& text) {
    std::string hex = text;
    if (!hex.empty() && hex.front() == '#') hex.erase(0, 1);
    uint64_t v = 0;
    for (char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) break;
        v = (v << 4) |
            static_cast<uint64_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
        if (v > UINT32_MAX) return UINT32_MAX;
    }
    return static_cast<uint32_t>(v);
}

// Empty items are kept: "en,,de" gives three entries and "en," gives two. An empty text gives no
// entry at all, not one empty one.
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

CConfigure::CConfigure() : fields_(std::make_shared<const ConfigureFields>()) {}

CConfigure::Snapshot CConfigure::Current() const {
    // Held just while the pointer is copied. The caller's copy keeps its set alive after later
    // updates.
    std::lock_guard<std::mutex> lock(snapshotMutex_);
    return fields_;
}

CConfigure::Snapshot CConfigure::Update(const std::function<void(ConfigureFields&)>& change) {
    std::lock_guard<std::mutex> serial(updateMutex_);
    auto next = std::make_shared<ConfigureFields>(*Current());
    change(*next);
    std::lock_guard<std::mutex> lock(snapshotMutex_);
    fields_ = std::move(next);
    return fields_;
}

void CConfigure::FillDirectUrls(ConfigureFields& f) {
    // Each address is judged by itself, so a skipped one does not hold back the other. The list is
    // appended to without clearing or a check for duplicates: a second call on the same fields
    // adds the addresses again.
    for (const std::string* url : {&f.downloadUrl, &f.extraDownloadUrl}) {
        // Only web addresses: they reach the download engine and the browser.
        if (!text::IsHttpUrl(*url) || FuntionImpl::IsDeliveryHostUrl(*url)) continue;
        f.directUrls.push_back(*url);
    }
}

void CConfigure::printContent() const {
    const Snapshot f = Current();
    const char* source = f->loadSource == kLoadedFromFile  ? "File"
                         : f->loadSource == kLoadedFromXml ? "XML"
                                                           : "Nothing";
    LOG(INFO) << " Configure Load From " << source << "! ";
    LOG(INFO) << " [File ContentLength]: " << f->fileContentLength;
    LOG(INFO) << " [Downloader Id]: " << f->downloaderId;
    LOG(INFO) << " [SoftWare Id]: " << f->softwareId;
    LOG(INFO) << " [Site Id]: " << f->siteId;
    LOG(INFO) << " [Language Id]: " << f->languageId;
    LOG(INFO) << " [Software Name]: " << f->softwareName;
    LOG(INFO) << " [Software Version]: " << f->softwareVersion;
    LOG(INFO) << " [Remote Path]: " << f->downloadUrl;
    LOG(INFO) << " [MD5 String]: " << f->md5;
    LOG(INFO) << " [Process Name]: " << f->processName;
    LOG(INFO) << " [Install Url]: " << f->installUrl;
    LOG(INFO) << " [Banner Url]: " << f->bannerUrl;
    LOG(INFO) << " [Licensefile Url]: " << f->licensefileUrl;
    LOG(INFO) << " [Extra Download Url]: " << f->extraDownloadUrl;
    LOG(INFO) << " [Cnet Download Url]: " << f->cnetDownloadUrl;
    LOG(INFO) << " [MD5 Extra String]: " << f->md5Extra;
}

#define OI_GETTER(Type, Getter, member) \
    Type CConfigure::Getter() const { return Current()->member; }
#define OI_SETTER(Type, Setter, member)                               \
    void CConfigure::Setter(Type v) {                                 \
        Update([&](ConfigureFields& f) { f.member = std::move(v); }); \
    }

OI_GETTER(int, GetState, state)
OI_SETTER(int, SetState, state)
OI_GETTER(int, GetLoadSource, loadSource)
OI_GETTER(int64_t, GetFileContentLength, fileContentLength)
OI_GETTER(int, GetDownloaderId, downloaderId)
OI_GETTER(int, GetSoftwareId, softwareId)
OI_GETTER(int, GetGifDuration, gifDuration)
OI_SETTER(int, SetGifDuration, gifDuration)
OI_GETTER(int, GetNeedStartFlag, needStartFlag)
OI_GETTER(int, GetMainPid, mainPid)
OI_GETTER(int, GetIsToolkit, isToolkit)
OI_GETTER(std::string, GetSoftwareName, softwareName)
OI_GETTER(std::string, GetSoftwareVersion, softwareVersion)
OI_GETTER(std::string, GetProcessName, processName)
OI_GETTER(std::string, GetExtraDownloadUrl, extraDownloadUrl)
OI_GETTER(std::vector<std::string>, GetLanguages, languages)
OI_GETTER(std::vector<std::string>, GetForbidCountries, forbidCountries)
OI_GETTER(std::vector<std::string>, GetDirectUrls, directUrls)
OI_SETTER(std::string, SetRequestUrl, requestUrl)
OI_SETTER(std::string, SetRawAnswer, rawAnswer)

#undef OI_SETTER
#undef OI_GETTER

std::string CConfigure::GetSystemRegion() const {
    std::string region = platform::Os().locale->UserRegion();
    LOG(INFO) << " System Region info is : " << region;
    return region;
}

bool CConfigure::IsForbiddenCountry(const std::string& code) const {
    const Snapshot f = Current();
    // An exact, case-sensitive match: "se" does not find "SE".
    return std::find(f->forbidCountries.begin(), f->forbidCountries.end(), code) != f->forbidCountries.end();
}

std::string CConfigure::GetPrivacyLink(const std::string& languageCode) const {
    {
        // The inner block releases the map lock before Current takes the snapshot lock, so the two
        // are not held together.
        std::lock_guard<std::mutex> lock(mapsMutex_);
        auto it = links_.find(languageCode);
        // An empty link counts as missing, so a language may have its own licence link and still
        // use the general privacy link.
        if (it != links_.end() && !it->second.first.empty()) return it->second.first;
    }
    return Current()->privacyUrl;
}

std::string CConfigure::GetLicenseLink(const std::string& languageCode) const {
    {
        std::lock_guard<std::mutex> lock(mapsMutex_);
        auto it = links_.find(languageCode);
        if (it != links_.end() && !it->second.second.empty()) return it->second.second;
    }
    return Current()->licenseUrl;
}

void CConfigure::SetLinks(const std::string& languageCode, const std::string& privacy, const std::string& license) {
    std::lock_guard<std::mutex> lock(mapsMutex_);
    // Replaces both links of the language; an empty one brings back the general link.
    links_[languageCode] = {privacy, license};
}

void CConfigure::SetBanner(int key, const BannerRecord& record) {
    std::lock_guard<std::mutex> lock(mapsMutex_);
    banners_[key] = record;
}

BannerRecord CConfigure::GetBanner(int key) const {
    std::lock_guard<std::mutex> lock(mapsMutex_);
    auto it = banners_.find(key);
    // An unknown key gives a default record with empty texts, which looks the same as a stored
    // empty one.
    return it == banners_.end() ? BannerRecord{} : it->second;
}

std::map<int, BannerRecord> CConfigure::GetBanners() const {
    std::lock_guard<std::mutex> lock(mapsMutex_);
    // Returned as a copy, so the caller can walk it without the lock.
    return banners_;
}

bool CConfigure::IsExtraTextDownloader() const {
    const int id = Current()->downloaderId;
    for (int v : {67, 68, 69, 128, 135, 157, 169, 226, 263, 285})
        if (id == v) return true;
    return false;
}

bool CConfigure::IsAltSite() const {
    // Compares the site id, unlike its two neighbours, which compare the downloader id.
    const int id = Current()->siteId;
    for (int v : {54, 93, 118, 127, 133, 290})
        if (id == v) return true;
    return false;
}

bool CConfigure::IsJpCodeDownloader() const {
    const int id = Current()->downloaderId;
    for (int v : {117, 118, 119, 120, 122, 123, 124, 125})
        if (id == v) return true;
    return false;
}

std::string CompanyFolderOf(const ConfigureFields& fields) {
    return fields.companyFolder.empty() ? fields.softwareName : fields.companyFolder;
}

std::string WithProductFolder(const std::string& path, const std::string& name, FolderSeparator separator) {
    if (path.find(name) != std::string::npos) return path;
    const bool present = !path.empty() && path.back() == '/';
    return path + (present && separator == FolderSeparator::UnlessPresent ? "" : "/") + name;
}

bool IsDownloadOnlyAddress(const std::string& address) {
    static const std::string installer = ".exe";
    return address.size() < installer.size() ||
           address.compare(address.size() - installer.size(), installer.size(), installer) != 0;
}
