#include "config/ConfigureLabels.h"

namespace config {

namespace {

// The pointer refers into the map, so it holds only while labels lives and keeps that entry. Null
// means the key is absent; a present but empty text gives a valid pointer and is still read.
const std::string* Find(const Labels& labels, const char* key) {
    auto it = labels.find(key);
    return it == labels.end() ? nullptr : &it->second;
}

void ReadInt(const Labels& labels, const char* key, int& field) {
    if (auto* text = Find(labels, key)) field = CConfigure::ToInt(*text);
}

void ReadText(const Labels& labels, const char* key, std::string& field, bool stripBreaks = false) {
    if (auto* text = Find(labels, key)) field = stripBreaks ? CConfigure::StripLineBreaks(*text) : *text;
}

// The download fields back to "nothing loaded".
void ResetDownloadFields(ConfigureFields& f) {
    f.fileContentLength = 0;
    f.softwareId = 0;
    f.state = CConfigure::kNoDownloadInfo;
    f.loadSource = CConfigure::kLoadedNothing;
    for (std::string* s : {&f.softwareName, &f.softwareVersion, &f.downloadUrl, &f.md5, &f.processName, &f.installUrl,
                           &f.bannerUrl, &f.licensefileUrl})
        s->clear();
    f.directUrls.clear();
}

}  // namespace

const std::vector<std::string>& StartupKeys() {
    static const std::vector<std::string> keys = {
        "Downloader_id",   "Site_id",        "Language_id",        "Gif_duration", "NeedStart_flag",
        "admin_flag",      "Software_name",  "Extra_download_url", "theme_color",  "Language_str",
        "MainPid",         "PrivacyUrl",     "LicenseUrl",         "IsToolkit",    "StartSubProgram",
        "ForbidCountries", "Company_folder", "Software_version"};
    return keys;
}

const std::vector<std::string>& FallbackKeys() {
    static const std::vector<std::string> keys = {
        "Downloader_id", "Software_id", "Site_id",      "Language_id",        "Software_name", "Software_version",
        "Process_name",  "Install_url", "Download_url", "Extra_download_url", "Banner_url",    "Licensefile_url",
        "Md5",           "Filesize",    "Md5_extra",    "Cnet_download_url"};
    return keys;
}

Labels ReadLabels(const LabelSource& source, const std::vector<std::string>& keys) {
    Labels labels;
    for (const std::string& key : keys)
        if (std::optional<std::string> text = source.Text(key)) labels[key] = std::move(*text);
    return labels;
}

void LoadStartupLabels(CConfigure& config, const LabelSource& source) {
    // Labels read before the change: the source is not called under its lock.
    const Labels labels = ReadLabels(source, StartupKeys());
    config.Update([&](ConfigureFields& f) { ApplyStartupLabels(labels, f); });
}

int LoadFallbackLabels(CConfigure& config, const LabelSource& source) {
    const Labels labels = ReadLabels(source, FallbackKeys());
    config.Update([&](ConfigureFields& f) { ApplyFallbackLabels(labels, f); });
    // The result is 1 even when the source had none of the keys.
    return 1;
}

void ApplyStartupLabels(const Labels& labels, ConfigureFields& f) {
    ReadInt(labels, "Downloader_id", f.downloaderId);
    ReadInt(labels, "Site_id", f.siteId);
    ReadInt(labels, "Language_id", f.languageId);
    ReadInt(labels, "Gif_duration", f.gifDuration);
    ReadInt(labels, "NeedStart_flag", f.needStartFlag);
    ReadInt(labels, "admin_flag", f.adminFlag);
    ReadText(labels, "Software_name", f.softwareName);
    ReadText(labels, "Extra_download_url", f.extraDownloadUrl, true);
    if (auto* text = Find(labels, "theme_color")) f.themeColor = CConfigure::ToColor(*text);
    f.languages.clear();
    if (auto* text = Find(labels, "Language_str")) f.languages = CConfigure::SplitList(*text, '#');
    ReadInt(labels, "MainPid", f.mainPid);
    ReadText(labels, "PrivacyUrl", f.privacyUrl);
    ReadText(labels, "LicenseUrl", f.licenseUrl);
    ReadInt(labels, "IsToolkit", f.isToolkit);
    ReadInt(labels, "StartSubProgram", f.startSubProgram);
    f.forbidCountries.clear();
    if (auto* text = Find(labels, "ForbidCountries")) f.forbidCountries = CConfigure::SplitList(*text, ',');
    ReadText(labels, "Company_folder", f.companyFolder);
    f.brandedDownloaderId = f.downloaderId;
    f.brandedName = f.softwareName;
    ReadText(labels, "Software_version", f.brandedVersion);
}

void ApplyFallbackLabels(const Labels& labels, ConfigureFields& f) {
    // Must precede the reads: run later, it would wipe the values just taken from the labels.
    ResetDownloadFields(f);
    ReadInt(labels, "Downloader_id", f.downloaderId);
    ReadInt(labels, "Software_id", f.softwareId);
    ReadInt(labels, "Site_id", f.siteId);
    ReadInt(labels, "Language_id", f.languageId);
    ReadText(labels, "Software_name", f.softwareName);
    ReadText(labels, "Software_version", f.softwareVersion);
    ReadText(labels, "Process_name", f.processName, true);
    ReadText(labels, "Install_url", f.installUrl);
    ReadText(labels, "Download_url", f.downloadUrl, true);
    ReadText(labels, "Extra_download_url", f.extraDownloadUrl, true);
    ReadText(labels, "Banner_url", f.bannerUrl);
    ReadText(labels, "Licensefile_url", f.licensefileUrl);
    ReadText(labels, "Md5", f.md5);
    if (auto* text = Find(labels, "Filesize")) f.fileContentLength = CConfigure::ToInt64(*text);
    ReadText(labels, "Md5_extra", f.md5Extra);
    ReadText(labels, "Cnet_download_url", f.cnetDownloadUrl);
    f.state = CConfigure::kDownloadInfoPresent;
    f.loadSource = CConfigure::kLoadedFromFile;
    f.downloaderType = 1;
    // Comes after the reads, when f holds the new addresses and the reset has emptied directUrls.
    CConfigure::FillDirectUrls(f);
}

// A plain text search, so the name may be an attribute or another attribute's value: both
// Downloader_id="104" and name="Downloader_id" text="104" give 104.
std::string CutDownloaderId(const std::string& configureXml) {
    std::string text = configureXml;
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    size_t key = text.find("Downloader_id");
    if (key == std::string::npos) return {};
    size_t eq = text.find('=', key);
    if (eq == std::string::npos || eq + 2 > text.size()) return {};
    // The opening quote is taken to stand right after the equals sign, so the value starts two
    // characters on. With a space between them, as in = "104", that position is the opening quote
    // itself and the result is empty.
    size_t close = text.find('"', eq + 2);
    if (close == std::string::npos) return {};
    return text.substr(eq + 2, close - (eq + 2));
}

}  // namespace config
