#include "queries/DataService.h"

#include <openssl/evp.h>

#include <cctype>
#include <chrono>
#include <cstdio>

#include "config/CConfigure.h"
#include "config/Languages.h"
#include "config/Settings.h"
#include "config/TestSettings.h"
#include "download/DownLoadImpl.h"
#include "log/Log.h"
#include "platform/Clock.h"
#include "platform/Digest.h"
#include "platform/Folders.h"
#include "platform/Os.h"
#include "queries/QueryHost.h"
#include "queries/QueryHttp.h"
#include "queries/WindowMessages.h"
#include "report/Events.h"
#include "toolkit/ImageCache.h"

namespace FuntionImpl {

namespace {

// Scheme and host are read from the settings on each call. The result has no trailing slash, so
// the paths appended to it must begin with one.
std::string DataServiceBase() {
    using config::Settings;
    const std::string host = Settings::Get(IsTestEnv() ? Settings::kDataServiceTestHost : Settings::kDataServiceHost);
    return Settings::Get(Settings::kDataServiceScheme) + "://" + host;
}

// The key goes into the hashed text alone; addresses and log lines carry the digest.
std::string SignKey() { return config::Settings::Get(config::Settings::kDataSignKey); }

}  // namespace

std::string Md5Hex(const std::string& text) { return platform::Md5Hex(text); }

int64_t CurrentUnixTime() {
    const auto since = platform::Os().clock->WallNow().time_since_epoch();
    // floor rounds towards the past even before 1970: half a second before the epoch gives -1,
    // where a plain duration_cast would give 0.
    return std::chrono::floor<std::chrono::seconds>(since).count();
}

std::string GetPrivacyUrl(int parentPid) {
    // Read once, because the signed text, the address and the log line must carry the same second;
    // a second reading could fall into the next one and no longer match verify.
    const int64_t now = CurrentUnixTime();
    const std::string params = "parent_pid=" + std::to_string(parentPid) + "&timestamp=" + std::to_string(now);
    // The digest covers the query exactly as sent, followed by the key. For process 7 at second
    // 1000 that is the MD5 of "parent_pid=7&timestamp=1000" with the key directly after it.
    const std::string verify = Md5Hex(params + SignKey());
    LOG(INFO) << " TCP: parent_pid=" << parentPid << "&timestamp=" << now << "&verify=" << verify;
    return DataServiceBase() + "/api/v1/user_privacy_info?" + params + "&verify=" + verify;
}

std::string GetBannerPicUrl(int parentPid, int language) {
    const int64_t now = CurrentUnixTime();
    const std::string code = LanguageCodeOf(language);
    // This one string is both signed and sent, so a parameter added here is covered by verify,
    // while one added at the return line would not be. The log line spells the parameters out
    // again and has to be changed along with it.
    const std::string params = "lang_code=" + code + "&parent_pid=" + std::to_string(parentPid) +
                               "&timestamp=" + std::to_string(now) + "&type=1";
    const std::string verify = Md5Hex(params + SignKey());
    LOG(INFO) << " BAN: lang_code=" << code << "&parent_pid=" << parentPid << "&timestamp=" << now
              << "&type=1&verify=" << verify;
    return DataServiceBase() + "/api/v1/banners?" + params + "&verify=" + verify;
}

}  // namespace FuntionImpl

namespace queries {

namespace {

// Shared by the JSON queries and the image downloads.
constexpr int kAttempts = 3;
// Waited between query attempts only; the image loop goes straight on to its next attempt.
constexpr int64_t kAttemptPauseMs = 100;
// Counted without the dot.
constexpr size_t kMaxExtensionChars = 8;

// Up to three GETs until one gives code 0 and a body; logs each attempt with tag.
bool FetchAnswer(const std::string& url, const char* tag, std::string& body) {
    int rc = -1;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        rc = QueryGet(url, body, false);
        LOG(INFO) << tag << attempt << ", " << rc << ", " << url.size() << ", " << body.size();
        // An empty body counts as a failure even with code 0, since there would be nothing to
        // parse.
        if (rc == 0 && !body.empty()) return true;
        // No pause after the last attempt, so a failing query waits twice, 200 ms in all, on top
        // of the requests themselves.
        if (attempt + 1 < kAttempts) platform::Os().clock->SleepMs(kAttemptPauseMs);
    }
    return false;
}

// Parses the answer and applies the error-object test; logs the outcome.
bool ReadAnswer(const std::string& body, const char* parseTag, const char* failTag, Json::Value& root) {
    std::string errors;
    const AnswerCheck check = CheckAnswer(body, root, errors);
    LOG(INFO) << parseTag << (check == AnswerCheck::kNotJson ? 0 : 1) << ", " << errors.size();
    // The whole body is logged only for an error object; for a syntax error the log gets just the
    // length of the parser's text.
    if (check == AnswerCheck::kErrorCode) LOG(INFO) << failTag << body;
    return check == AnswerCheck::kUsable;
}

bool IsShortAlnum(const std::string& s) {
    if (s.empty() || s.size() > kMaxExtensionChars) return false;
    // unsigned char matters here: isalnum is undefined for the negative values a plain char can
    // give for non-ASCII bytes.
    for (unsigned char c : s)
        if (!std::isalnum(c)) return false;
    return true;
}

}  // namespace

AnswerCheck CheckAnswer(const std::string& body, Json::Value& root, std::string& errors) {
    // Any parser text makes the answer kNotJson, even when the parse itself reported success.
    if (!ParseJson(body, root, errors) || !errors.empty()) return AnswerCheck::kNotJson;
    // The opening quote in the search text keeps "lang_code" from matching, so a privacy array
    // passes without a code. The search covers the whole body: a nested member named "code" also
    // leads to the test of root.
    if (body.find("\"code\"") != std::string::npos) {
        // isObject comes first because JsonCpp does not allow member access by name on an array. A
        // code given as the string "200" is no int and so counts as an error.
        const bool ok = root.isObject() && root["code"].isInt() && root["code"].asInt() == 200;
        if (!ok) return AnswerCheck::kErrorCode;
    }
    return AnswerCheck::kUsable;
}

std::vector<PrivacyLinks> ParsePrivacyLinks(const Json::Value& root) {
    std::vector<PrivacyLinks> out;
    if (!root.isArray()) return out;
    for (const Json::Value& entry : root) {
        PrivacyLinks links;
        links.langCode = JsonString(entry, "lang_code");
        // An entry that is no object, or has no "urls" array, still yields a record, just without
        // links.
        const Json::Value urls = entry.isObject() ? entry["urls"] : Json::Value();
        if (urls.isArray()) {
            for (Json::ArrayIndex j = 0; j < urls.size(); ++j) {
                const std::string field = JsonString(urls[j], "field");
                const std::string link = JsonString(urls[j], "url");
                const bool refused = !link.empty() && !IsHttpUrl(link);
                // Recorded before the skip below, so that the caller can also log and report empty
                // and refused links.
                links.seen.push_back({j, field, link.size(), refused});
                if (link.empty() || refused) continue;
                // Only accepted links get this far, so an empty or refused later "tc" does not
                // wipe out a good earlier one.
                if (field == "tc") links.license = link;
                if (field == "p") links.privacy = link;
            }
        }
        out.push_back(std::move(links));
    }
    return out;
}

std::vector<BannerRecord> ParseBanners(const Json::Value& root) {
    std::vector<BannerRecord> out;
    if (!root.isArray()) return out;
    for (Json::ArrayIndex i = 0; i < root.size() && i < kMaxBanners; ++i) {
        const Json::Value& entry = root[i];
        BannerRecord record;
        record.bannerUrl = JsonString(entry, "banner_url");
        record.jumpUrl = JsonString(entry, "jump_url");
        // Only the jump address is dropped; the banner itself stays in the list.
        if (!IsHttpUrl(record.jumpUrl)) record.jumpUrl.clear();
        record.prompt = JsonString(entry, "prompt");
        // Used later as the image's file name and as the first argument of SetBanner.
        record.sort = JsonInt(entry, "sort");
        out.push_back(std::move(record));
    }
    return out;
}

std::string BannerFilePath(const std::string& workFolder, int sort, const std::string& bannerUrl) {
    std::string extension = ".png";
    const size_t dot = bannerUrl.rfind('.');
    // substr(dot) keeps the dot. With sort 3, an address ending in "/a.jpeg" gives "3.jpeg"; one
    // ending in "/a.jpeg?v=1" gives "3.png", because "?" and "=" are no letters or digits. A last
    // dot inside the host name fails the same way on the "/" after it.
    if (dot != std::string::npos && IsShortAlnum(bannerUrl.substr(dot + 1))) extension = bannerUrl.substr(dot);
    return workFolder + "/" + std::to_string(sort) + extension;
}

namespace {

void PrivacyQuery(QueryHost& host) {
    CConfigure& config = host.Config();
    const std::string url = FuntionImpl::GetPrivacyUrl(config.GetMainPid());
    std::string body;
    if (!FetchAnswer(url, " Get Cbs tcp1: ", body)) return;
    Json::Value root;
    if (!ReadAnswer(body, " Get Cbs tcp2: ", " Get Cbs tcp fail: ", root)) return;
    for (const PrivacyLinks& links : ParsePrivacyLinks(root)) {
        for (const LinkSeen& seen : links.seen) {
            LOG(INFO) << " Get Cbs tcp3: " << seen.index << ", " << seen.field << ", " << seen.urlChars;
            if (seen.refused) {
                LOG(INFO) << " Get Cbs tcp refused: " << seen.index << ", " << seen.field;
            } else if (seen.urlChars == 0 && seen.field == "tc") {
                report::events::FlowError(host.UsageEvents(), report::events::flow_errors::kNoLicenceLink);
            } else if (seen.urlChars == 0 && seen.field == "p") {
                report::events::FlowError(host.UsageEvents(), report::events::flow_errors::kNoPrivacyLink);
            }
        }
        config.SetLinks(links.langCode, links.privacy, links.license);
    }
}

}  // namespace

int GetCbsPrivacy(QueryHost& host) {
    return RunThreadBody("GetCbsPrivacy", [&] { PrivacyQuery(host); });
}

namespace {

void BannerQuery(QueryHost& host) {
    CConfigure& config = host.Config();
    const std::string url = FuntionImpl::GetBannerPicUrl(config.GetMainPid(), host.CurrentLanguage());
    std::string body;
    if (!FetchAnswer(url, " Get Cbs Ban1: ", body)) return;
    Json::Value root;
    if (!ReadAnswer(body, " Get Cbs Ban2: ", " Get Cbs Ban fail: ", root)) return;
    const std::vector<BannerRecord> banners = ParseBanners(root);
    const size_t count = banners.size();
    size_t loaded = 0;
    for (size_t i = 0; i < count; ++i) {
        BannerRecord record = banners[i];
        LOG(INFO) << " Get Cbs Ban3: " << record.bannerUrl.size() << ", " << i << "/" << count;
        if (record.bannerUrl.empty()) continue;
        if (!IsHttpUrl(record.bannerUrl)) {
            LOG(INFO) << " Get Cbs Ban refused: " << record.bannerUrl;
            continue;
        }
        const std::string folder = host.WorkFolder();
        if (folder.empty()) {
            LOG(INFO) << " Get Cbs Ban no working folder";
            continue;
        }
        platform::MakeFolders(folder);
        record.localPath = BannerFilePath(folder, record.sort, record.bannerUrl);
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            LOG(INFO) << " Get Cbs Ban4: " << i << "/" << count << ", " << attempt << "/3";
            std::string cdnReport;
            // No larger than the image cache will decode.
            CDownLoadImpl downloader(host.UsageEvents());
            const int rc = downloader.SuperDownloadFile(record.bannerUrl, record.localPath, cdnReport, false, false,
                                                        toolkit::ImageCache::kMaxFileBytes);
            LOG(INFO) << " Get Cbs Ban5: " << rc;
            if (rc == EC_SizeRefused) break;  // the same answer would be refused again
            if (rc != EC_Success) continue;
            if (host.LoadBannerImage(record.localPath)) {
                ++loaded;
                LOG(INFO) << " Get Cbs Ban " << loaded << " Success";
                config.SetBanner(record.sort, record);
            } else {
                LOG(INFO) << " Get Cbs Ban " << loaded << " Fail";
            }
            break;
        }
    }
    if (count > 0 && loaded == count) host.PostWindowMessage(MSG_BANNERS_READY, 0);
}

}  // namespace

int GetCbsBanner(QueryHost& host) {
    return RunThreadBody("GetCbsBanner", [&] { BannerQuery(host); });
}

}  // namespace queries
