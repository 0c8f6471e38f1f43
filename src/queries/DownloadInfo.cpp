#include "queries/DownloadInfo.h"

#include <curl/curl.h>
#include <tinyxml2.h>

#include <cctype>
#include <climits>

#include "config/CConfigure.h"
#include "config/Settings.h"
#include "config/TestSettings.h"
#include "log/Log.h"
#include "platform/Clock.h"
#include "platform/Os.h"
#include "platform/SystemInfo.h"
#include "queries/QueryHost.h"
#include "queries/QueryHttp.h"
#include "queries/SubProgramInfo.h"
#include "report/Events.h"

namespace queries {

namespace {

// Counted in code points, not bytes.
constexpr size_t kMaxSoftwareNameChars = 259;

// Leading blanks, optional sign, at least one digit; the digits that follow
// are the number. False (field unchanged) for anything else or an overflow.
bool ParseNumber(const char* text, int64_t lo, int64_t hi, int64_t& out) {
    size_t i = 0;
    const std::string s(text ? text : "");
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    // Null text has become an empty string and ends here, as do "abc" and a lone "-". Text after
    // the digits is ignored: " -12abc" gives -12.
    if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    int64_t v = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        const int digit = s[i++] - '0';
        // Tests before multiplying, because signed overflow is undefined. With v at
        // 922337203685477580 a further 7 is accepted and gives INT64_MAX, while an 8 is refused.
        // The sign is applied later, so INT64_MIN itself is refused too.
        if (v > (INT64_MAX - digit) / 10) return false;
        v = v * 10 + digit;
    }
    v = negative ? -v : v;
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}

// At most max code points of UTF-8 text, never cutting a character in two.
std::string CutCodePoints(const std::string& text, size_t max) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // continuation byte
        // i is the first byte of the character after the last allowed one, so the cut falls
        // between characters. With max 2, an "a", a two-byte letter and a "b" are cut at byte 3,
        // before the "b".
        if (count++ == max) return text.substr(0, i);
    }
    return text;
}

// Element names must match exactly, and unknown ones are ignored. When a text element is repeated,
// the last one wins.
void StoreElement(ConfigureFields& f, const std::string& name, const char* rawText) {
    // An empty element clears a text field, but leaves a number field as it was, because
    // ParseNumber refuses text without digits.
    const std::string text = rawText ? rawText : "";
    auto setInt = [&](int& field) {
        int64_t v = 0;
        if (ParseNumber(rawText, INT_MIN, INT_MAX, v)) field = static_cast<int>(v);
    };
    if (name == "Downloader_id") {
        setInt(f.downloaderId);
    } else if (name == "Software_id") {
        setInt(f.softwareId);
    } else if (name == "Site_id") {
        setInt(f.siteId);
    } else if (name == "Downloader_type") {
        setInt(f.downloaderType);
    } else if (name == "Filesize") {
        int64_t v = 0;
        // Kept at 64 bits, so a size such as 3000000000, which no int holds, is stored whole.
        if (ParseNumber(rawText, INT64_MIN, INT64_MAX, v)) f.fileContentLength = v;
    } else if (name == "Software_name") {
        f.softwareName = CutCodePoints(text, kMaxSoftwareNameChars);
    } else if (name == "Software_version") {
        f.softwareVersion = text;
    } else if (name == "Process_name") {
        f.processName = CConfigure::StripLineBreaks(text);
    } else if (name == "Install_url") {
        f.installUrl = text;
    } else if (name == "Download_url") {
        f.downloadUrl = CConfigure::StripLineBreaks(text);
    } else if (name == "Banner_url") {
        f.bannerUrl = text;
    } else if (name == "Licensefile_url") {
        f.licensefileUrl = text;
    } else if (name == "Md5") {
        f.md5 = text;
    } else if (name == "Extra_download_url") {
        f.extraDownloadUrl = CConfigure::StripLineBreaks(text);
    } else if (name == "Cnet_download_url") {
        f.cnetDownloadUrl = text;
    } else if (name == "Md5_extra") {
        f.md5Extra = text;
    }
}

// The server's names become path components: the install folder, the
// installer's log, the package file and the program that is started.
// Empty keeps today's meaning (no such component).
std::string FirstUnsafeName(const ConfigureFields& f) {
    const std::pair<const char*, const std::string*> names[] = {
        {"Software_name", &f.softwareName}, {"Software_version", &f.softwareVersion}, {"Process_name", &f.processName}};
    // Looks at the fields, not at the answer, so a name kept from earlier is tested as well. The
    // first failing name in the order above is returned; an empty result means that all three
    // pass.
    for (const auto& [key, value] : names)
        if (!value->empty() && !IsSafeFileName(*value)) return key;
    return {};
}

// Begins with "&", so it can only follow a query that already has a parameter.
std::string PackageSuffix() { return platform::Os().system->IsWow64() ? "&package_type=2" : ""; }

}  // namespace

std::string BuildDownloadInfoUrl(const CConfigure& config) {
    const std::string scheme = FuntionImpl::IsTestEnv() ? "http" : "https";
    // One snapshot for all three numbers, so they belong together even if another thread changes
    // the configuration meanwhile. SoftWareID carries downloaderId, not softwareId.
    const CConfigure::Snapshot product = config.Current();
    return scheme + "://" + config::Settings::Get(config::Settings::kUpdateHost) +
           "/queryDownloaderV2?LanguageId=" + std::to_string(product->languageId) +
           "&SoftWareID=" + std::to_string(product->downloaderId) + "&SiteID=" + std::to_string(product->siteId) +
           PackageSuffix();
}

std::string CutDownloaderElement(const std::string& body) {
    static const std::string open = "<Downloader>";
    static const std::string close = "</Downloader>";
    const size_t start = body.find(open);
    if (start == std::string::npos) return {};
    // The search starts behind the opening tag. Both tags are matched as plain text, so an opening
    // tag with attributes is not found.
    const size_t end = body.find(close, start + open.size());
    if (end == std::string::npos) return {};
    // The length includes the closing tag: for "ab<Downloader>x</Downloader>" start is 2 and end
    // is 15, which gives 15 + 13 - 2 = 26 characters.
    return body.substr(start, end + close.size() - start);
}

int getDownloadInfoXml(CConfigure& config, bool sync, report::UsageSink& events, std::string* cause) {
    const char* mode = sync ? "Sync" : "Async";
    const std::string url = BuildDownloadInfoUrl(config);
    config.SetRequestUrl(url);
    const size_t q = url.find('?');
    LOG(INFO) << " GetDownloaderInfoV2(" << mode << ")..." << (q == std::string::npos ? "" : url.substr(q + 1));

    const int64_t started = platform::Os().clock->NowMs();
    std::string body;
    QueryOutcome outcome;
    const int rc = QueryGet(url, body, false, outcome);
    if (rc == CURLE_COULDNT_RESOLVE_HOST)
        report::events::FlowError(events, report::events::flow_errors::kQueryHostUnknown);
    if (rc == CURLE_OPERATION_TIMEDOUT) report::events::FlowError(events, report::events::flow_errors::kQueryTimedOut);

    // Read before logging: Current() takes a lock, the log line the logger's.
    const CConfigure::Snapshot product = config.Current();
    LOG(INFO) << " getDownloadInfoXml: LanguageId=" << product->languageId << "&SoftWareID=" << product->downloaderId
              << "&SiteID=" << product->siteId << PackageSuffix();
    LOG(INFO) << " GetDownloaderInfo(" << mode << ") return " << rc << ", len=" << body.size();
    const int64_t elapsedMs = platform::Os().clock->NowMs() - started;
    report::events::CbsTime(events, sync, elapsedMs);

    std::string why = AnswerFailureCause(url, outcome, body);
    std::string element = why.empty() ? CutDownloaderElement(body) : std::string();
    if (why.empty() && element.empty()) why = HostOf(url) + "'s answer holds no download information";
    if (!why.empty()) {
        LOG(INFO) << " GetDownloaderInfo(" << mode << ") no answer: " << why;
        if (cause) *cause = "The update query got no answer: " + why;
        return 0;
    }
    config.SetRawAnswer(std::move(element));
    return 1;
}

int ApplyDownloadAnswer(const std::string& raw, ConfigureFields& fields, std::string& error) {
    // Set first, so that every early return below reports that there is no download information.
    fields.state = CConfigure::kNoDownloadInfo;
    if (raw.empty()) return 0;
    // Entities are decoded, so "&amp;" in an address becomes "&". Blanks around a text are kept,
    // which is why ParseNumber skips leading ones itself.
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    // raw may be fields.rawAnswer itself. tinyxml2 parses its own copy of the text, so filling the
    // fields does not disturb it.
    if (doc.Parse(raw.data(), raw.size()) != tinyxml2::XML_SUCCESS) {
        error = doc.ErrorStr();
        return 0;
    }
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (!root) return 0;
    const ConfigureFields before = fields;
    for (const tinyxml2::XMLElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement())
        StoreElement(fields, e->Name(), e->GetText());
    // Tested only after all elements are stored, and before the state says that information is
    // present.
    if (const std::string key = FirstUnsafeName(fields); !key.empty()) {
        error = key + " is not a plain file name";
        fields = before;  // none of an unusable answer's names stays behind
        fields.state = CConfigure::kNoDownloadInfo;
        return 0;
    }
    fields.state = CConfigure::kDownloadInfoPresent;
    fields.loadSource = CConfigure::kLoadedFromXml;
    // Comes last because it works on the addresses just stored.
    CConfigure::FillDirectUrls(fields);
    return 1;
}

CConfigure::Snapshot ParseDownloadInfo(CConfigure& config) {
    // The answer stored and the fields it fills change in one swap; the
    // error is logged after it.
    std::string error;
    CConfigure::Snapshot parsed =
        config.Update([&](ConfigureFields& f) { ApplyDownloadAnswer(f.rawAnswer, f, error); });
    if (!error.empty()) LOG(INFO) << " ParseDownloadInfo: " << error;
    return parsed;
}

namespace {

void AsyncDownloadInfoQuery(QueryHost& host) {
    CConfigure& config = host.Config();
    // The result is not tested: when nothing new was stored, the parse below works on the earlier
    // raw answer or, if there is none, sets the state to kNoDownloadInfo.
    getDownloadInfoXml(config, false, host.UsageEvents());
    // Asked after the request, which may take long. On this return the raw answer stays stored
    // while the fields are left alone.
    if (host.IsInstallStarted()) {
        LOG(INFO) << " GetDownloaderInfo(Async) abandon";
        return;
    }
    ParseDownloadInfo(config);
}

}  // namespace

int AsyncGetCbsInfoThreadFunc(QueryHost& host) {
    return RunThreadBody("AsyncGetCbsInfoThreadFunc", [&] { AsyncDownloadInfoQuery(host); });
}

}  // namespace queries
