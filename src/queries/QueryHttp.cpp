#include "queries/QueryHttp.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>

#include "download/CLibcurlTool.h"
#include "log/Log.h"
#include "text/Text.h"
#include "transfer/TransferPolicy.h"

namespace queries {

int QueryGet(const std::string& url, std::string& body, bool report) {
    QueryOutcome outcome;
    return QueryGet(url, body, report, outcome);
}

int QueryGet(const std::string& url, std::string& body, bool report, QueryOutcome& outcome) {
    body.clear();
    CLibcurlTool tool;
    outcome.code = tool.httpGet(url, body, report, kMaxAnswerBytes);
    outcome.status = tool.LastResponseCode();
    outcome.error = tool.LastErrorText();
    if (outcome.code == CURLE_WRITE_ERROR) LOG(INFO) << " Answer too large, dropped: more than " << kMaxAnswerBytes;
    return outcome.code;
}

std::string HostOf(const std::string& url) {
    const size_t scheme = url.find("://");
    const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t end = url.find_first_of("/?#", start);
    std::string host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (const size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);  // never credentials
    return host.empty() ? url : host;
}

namespace {
// A web page where an answer was expected: an error page, a portal's login.
bool LooksLikeWebPage(const std::string& body) {
    const size_t start = body.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return false;
    const std::string head = text::Lower(body.substr(start, 15));
    return head.rfind("<!doctype html", 0) == 0 || head.rfind("<html", 0) == 0;
}
}  // namespace

std::string RequestFailureCause(const std::string& url, const QueryOutcome& outcome) {
    const std::string host = HostOf(url);
    const std::string reason =
        outcome.error.empty() ? curl_easy_strerror(static_cast<CURLcode>(outcome.code)) : outcome.error;
    const std::string code = " (libcurl " + std::to_string(outcome.code) + ")";
    if (outcome.code == CURLE_COULDNT_RESOLVE_HOST) return "the host " + host + " was not found (DNS)" + code;
    if (transfer::IsTlsFailure(outcome.code))
        return "TLS with " + host + " failed: " + reason + code + "; trusted: " + transfer::DescribeCaStore();
    if (outcome.code == CURLE_WRITE_ERROR)  // only the answer cap stops a transfer that way
        return host + "'s answer is larger than " + std::to_string(kMaxAnswerBytes / 1024) + " KiB";
    if (outcome.code != CURLE_OK) return "the request to " + host + " failed: " + reason + code;
    if (outcome.status != 0 && (outcome.status < 200 || outcome.status > 299))
        return host + " answered HTTP " + std::to_string(outcome.status);
    return {};
}

std::string AnswerFailureCause(const std::string& url, const QueryOutcome& outcome, const std::string& body) {
    if (std::string cause = RequestFailureCause(url, outcome); !cause.empty()) return cause;
    if (body.empty()) return HostOf(url) + " sent an empty answer";
    if (LooksLikeWebPage(body)) return HostOf(url) + " sent a web page, not an answer";
    return {};
}

void LogThreadException(const char* name, const char* what) { LOG(INFO) << " " << name << " stopped: " << what; }

bool IsHttpUrl(const std::string& url) { return text::IsHttpUrl(url); }

std::string EncodeQueryValue(const std::string& text) { return transfer::EscapeQueryValue(text); }

bool ParseJson(const std::string& body, Json::Value& root, std::string& errors) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    // Bounded nesting: a hostile answer must not exhaust the stack.
    builder["stackLimit"] = 256;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    root = Json::Value();
    errors.clear();
    // jsoncpp throws when the nesting passes stackLimit; the catch turns that into an ordinary
    // parse failure with the reason in errors.
    try {
        return reader->parse(body.data(), body.data() + body.size(), &root, &errors);
    } catch (const std::exception& e) {
        errors = e.what();
        return false;
    }
}

std::string JsonString(const Json::Value& object, const char* key) {
    // jsoncpp's operator[] may only be used on an object or null. For a missing key it yields a
    // null value, which isString then rejects.
    if (!object.isObject()) return {};
    const Json::Value& v = object[key];
    return v.isString() ? v.asString() : std::string();
}

int JsonInt(const Json::Value& object, const char* key) {
    if (!object.isObject()) return 0;
    const Json::Value& v = object[key];
    // isInt also checks the range: 5 and 5.0 give 5, while 3000000000 and the text "5" give 0.
    return v.isInt() ? v.asInt() : 0;
}

}  // namespace queries
