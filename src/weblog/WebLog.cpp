#include "weblog/WebLog.h"

#include <chrono>
#include <sstream>
#include <vector>

#include "config/Settings.h"
#include "log/Log.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/Os.h"
#include "platform/PrivateFiles.h"
#include "platform/Registry.h"
#include "platform/SystemInfo.h"
#include "weblog/CurlHttpClient.h"
#include "weblog/InternetGet.h"
#include "weblog/StyledJson.h"
#include "weblog/WebLogText.h"

namespace weblog {

namespace {

constexpr const char* kIdentityKey = "SOFTWARE\\GuidGuidold";
constexpr const char* kJsonHeader = "Content-Type:application/json; charset=utf-8";

// Up to three GETs while they fail.
int GetWithRetries(const std::string& url, std::string& out) {
    // Starting at -1 guarantees a first try. There is no pause between tries, so with the default
    // 30 s limit three slow failures can hold the caller for 90 s.
    int rc = -1;
    for (int i = 0; i < 3 && rc != 0; ++i) {
        // InternetGet appends, so text the caller left in out has to go first.
        out.clear();
        rc = InternetGet(url, out);
    }
    return rc;
}

std::string OsVersionText() {
    const auto& sys = *platform::Os().system;
    return sys.GetSystemOsName() + (sys.IsWow64() ? " x64" : " x32");
}

// The object test comes first because jsoncpp does not allow a member lookup on other types such
// as text. A member that is present but null is returned as null, not replaced by the fallback.
Json::Value Member(const Json::Value& input, const char* name, const Json::Value& fallback) {
    return input.isObject() && input.isMember(name) ? input[name] : fallback;
}

}  // namespace

// Concurrent first callers wait for one id. If no GUID can be made, the id stays empty for the
// rest of the process, since the once flag is used up.
std::string SessionId() {
    static std::once_flag once;
    static std::string id;
    std::call_once(once, [] {
        if (auto g = NewGuid()) id = FormatSessionId(*g);
    });
    return id;
}

// The settings' address serves until FetchServiceAddress replaces it.
WebLog::WebLog(std::string privateFolder)
    : privateFolder_(std::move(privateFolder)),
      serviceBase_(config::Settings::Get(config::Settings::kUserServiceBaseUrl)) {}

std::string WebLog::UserServiceBase() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return serviceBase_;
}

// Any failure, or an answer without "http" in it, falls back to the settings' address. Trailing
// slashes go because callers append paths that begin with one: "a//" becomes "a", then
// "a/QueryUser".
void WebLog::FetchServiceAddress() {
    std::string answer;
    std::string base;
    if (GetWithRetries(config::Settings::Get(config::Settings::kServiceAddressFileUrl), answer) == 0 &&
        answer.find("http") != std::string::npos) {
        base = Trim(answer);
    } else {
        base = config::Settings::Get(config::Settings::kUserServiceBaseUrl);
    }
    while (!base.empty() && base.back() == '/') base.pop_back();
    std::lock_guard<std::mutex> lock(mutex_);
    serviceBase_ = base;
}

// Asks once more on each call until an ip is known, then never again for this object. A failed
// lookup leaves the three texts as they were.
void WebLog::LookUpPublicAddress() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!ip_.empty()) return;
    }
    std::string answer;
    if (InternetGet(config::Settings::Get(config::Settings::kGeoCsvUrl), answer) != 0) return;
    if (answer.find("success") == std::string::npos) return;
    std::vector<std::string> fields;
    std::istringstream in(Trim(answer));
    // Empty fields keep their place, so positions stay fixed: "success,A,,C" gives country A, an
    // empty city and ip C.
    for (std::string f; std::getline(in, f, ',');) fields.push_back(Trim(f));
    // "success,<country>,<city>,<ip>"
    std::lock_guard<std::mutex> lock(mutex_);
    // A short answer such as "success,A" sets the country alone and leaves city and ip unchanged.
    if (fields.size() > 1) country_ = fields[1];
    if (fields.size() > 2) city_ = fields[2];
    if (fields.size() > 3) ip_ = fields[3];
}

// Ends in one of three ways: the service confirms the stored guid and names the user, a
// provisional user "1001" is used, or no guid can be had and -1 is returned with the outputs
// untouched. The address is fetched first because the query below is built on it.
int WebLog::GetUserIdentity(std::string& guid, std::string& userId) {
    FetchServiceAddress();

    auto& reg = *platform::Os().registry;
    const auto hive = platform::Hive::LocalMachine;
    std::string storedGuid = reg.GetString(hive, kIdentityKey, "guid").value_or("");
    const std::string storedUser = reg.GetString(hive, kIdentityKey, "user_id").value_or("");

    if (!storedGuid.empty() && !storedUser.empty()) {
        std::string answer;
        if (GetWithRetries(UserServiceBase() + "/QueryUser?guid=" + PercentEncodeValue(storedGuid), answer) == 0) {
            answer = Trim(answer);
            // The whole answer is the user id; an empty one counts as unconfirmed and continues
            // below. A confirmed id is not written back to the registry, and the address lookup is
            // skipped.
            if (!answer.empty()) {
                std::lock_guard<std::mutex> lock(mutex_);
                guid_ = storedGuid;
                userId_ = answer;
                guid = guid_;
                userId = userId_;
                return 0;
            }
        }
    }

    // A stored guid is kept even when the service fails. With guid G and user 2042 stored and no
    // answer, the caller gets G and "1001", and the registry then holds "1001" as well.
    if (storedGuid.empty()) {
        if (auto g = NewGuid()) storedGuid = FormatUserGuid(*g);
    }
    if (storedGuid.empty()) return -1;
    // Call this without holding the mutex: it locks the same non-recursive one itself.
    LookUpPublicAddress();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        guid_ = storedGuid;
        userId_ = "1001";
        guid = guid_;
        userId = userId_;
    }
    // Failing to store is only logged, as the identity still serves this run. If just the guid was
    // stored, the next call reuses it but skips the query.
    if (!reg.CreateKey(hive, kIdentityKey) || !reg.SetString(hive, kIdentityKey, "guid", storedGuid) ||
        !reg.SetString(hive, kIdentityKey, "user_id", "1001")) {
        LOG(INFO) << " weblog: the user identity could not be stored";
    }
    return 0;
}

// Written once inside call_once and only read afterwards, so it needs no mutex. On failure both
// texts stay empty and this object does not try again.
InstallIdentity WebLog::Identity() {
    std::call_once(identityOnce_, [this] {
        if (auto identity = LoadOrCreateInstallIdentity(privateFolder_)) identity_ = *identity;
    });
    return identity_;
}

// Not the current folder: a program started from a folder another user can
// write must not let that user pick our collector or our proxy.
std::optional<std::string> WebLog::MarkerFile(const char* name) const {
    // With an empty folder the path would become "/test", a file in the root folder.
    if (privateFolder_.empty()) return std::nullopt;
    std::string text, why;
    if (!platform::ReadOwnedFile(privateFolder_ + "/" + name, text, why)) return std::nullopt;
    return text;
}

// Read again for each send, so a changed file takes effect with the next report.
std::string WebLog::ProxyWord() const { return FirstWord(MarkerFile("proxy.txt").value_or("")); }

Json::Value WebLog::BuildDataRecord(const Json::Value& input, const std::string& uid, const std::string& sessionId,
                                    const std::string& osVersion, int64_t nowMsSinceEpoch) {
    const Json::Value empty("");
    const Json::Value null;
    Json::Value common(Json::objectValue);
    common["uid"] = uid;
    common["session_id"] = sessionId;
    common["pid"] = Member(input, "pid", Json::Value(0));
    common["brand"] = Member(input, "brand", empty);
    common["model"] = Member(input, "model", empty);
    common["channel"] = Member(input, "channel", empty);
    common["is_new"] = Member(input, "is_new", Json::Value(0));
    common["mac"] = "";
    common["os"] = "Win";
    common["os_version"] = osVersion;
    for (const char* name : {"product", "product_version", "email", "phone"}) common[name] = Member(input, name, empty);
    for (const char* name : {"is_vip", "is_login", "user_id", "cross_end_id", "source_type", "rnclid"})
        common[name] = Member(input, name, null);
    for (const char* name : {"tools_version", "tools_lang", "kit_type"}) common[name] = Member(input, name, empty);

    Json::Value record(Json::objectValue);
    record["common"] = common;
    if (input.isObject() && input.isMember("entry")) record["start"]["entry"] = input["entry"];
    record["actions"] = Member(input, "actions", null);
    if (input.isObject() && input.isMember("monitor_type")) {
        Json::Value& m = record["monitor"];
        m["type"] = input["monitor_type"];
        m["guid"] = input["monitor_guid"];
        const std::pair<const char*, const char*> params[] = {
            {"monitor_start_time", "start_time"},     {"monitor_error_time", "error_time"},
            {"monitor_line_id", "line_id"},           {"monitor_error_code", "error_code"},
            {"monitor_total_memory", "total_memory"}, {"monitor_remain_memory", "remain_memory"},
            {"monitor_user_ext", "user_ext"}};
        for (const auto& [from, to] : params) m["param"][to] = input[from];
        m["ext"]["parent_pid"] = input["monitor_main_pid"];
        m["ext"]["pid"] = input["monitor_sub_pid"];
        m["ext"]["ext_others"] = input["monitor_ext1"];
    }
    record["ts"] = std::to_string(nowMsSinceEpoch);
    return record;
}

int WebLog::SoftDataReport(const std::string& json) {
    const std::string session = SessionId();
    std::string collector = config::Settings::Get(config::Settings::kDataCollectorUrl);
    if (MarkerFile("test")) collector = config::Settings::Get(config::Settings::kTestCollectorUrl);

    Json::Value input;
    ParseJson(json, input);
    const int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(platform::Os().clock->WallNow().time_since_epoch())
            .count();
    const Json::Value record = BuildDataRecord(input, Identity().uid, session, OsVersionText(), now);

    CurlHttpClient client;  // one per call: concurrent reports never share an answer
    const std::string proxy = ProxyWord();
    if (!proxy.empty()) client.SetProxy(proxy);
    const int rc = client.Post(collector, kJsonHeader, StyledJson(record));
    if (rc != 0) return rc;
    return static_cast<int>(client.GetResponseCode() - 200);
}

int WebLog::SendGA4(const std::string& query) {
    if (query.empty()) return -2;
    const std::string url = config::Settings::Get(config::Settings::kGa4CollectUrl) +
                            "?v=2&cid=" + Identity().clientId + PercentEncodeQuery(query);
    // A client per call, so two sends running at once never share an answer.
    CurlHttpClient client;
    const std::string proxy = ProxyWord();
    if (!proxy.empty()) client.SetProxy(proxy);
    if (client.Post(url, kJsonHeader, std::string()) != 0) return -3;
    return client.GetResponseCode() == 204 ? 0 : -1;
}

int WebLog::SendOperationLog(int opId, int softwareId, int languageId, int siteId) {
    // Copied under one lock so the texts belong together, and the transfer can then run unlocked.
    // Before GetUserIdentity the user id is still empty.
    std::string base, userId, country, city, ip;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        base = serviceBase_;
        userId = userId_;
        country = country_;
        city = city_;
        ip = ip_;
    }
    const platform::Services os = platform::Os();
    const std::string version = os.system->GetModuleVersion(os.folders->ExecutablePath());
    const std::pair<const char*, std::string> keys[] = {
        {"&OP_ID=", std::to_string(opId)},
        {"&SoftWareID=", std::to_string(softwareId)},
        {"&RegEmail=", ""},
        {"&UseTime=", "0"},
        {"&Location=", country},
        {"&City=", city},
        {"&OutIP=", ip},
        {"&LanguageId=", std::to_string(languageId)},
        {"&Result=", ""},
        {"&ResultData=", ""},
        {"&SiteID=", std::to_string(siteId)},
        {"&CurVersion=", version},
        {"&ActivityID=", ""},
        {"&VersionID=", ""},
    };
    std::string url = base + "/AddUserLog?USER_ID=" + PercentEncodeValue(userId);
    // Each key brings its own "&" and "=", so the array order is the order in the address: opId 5
    // adds "&OP_ID=5". Empty values still send their key.
    for (const auto& [key, value] : keys) url += key + PercentEncodeValue(value);
    std::string answer;
    // One try only, and the answer text is dropped.
    return InternetGet(url, answer);
}

}  // namespace weblog
