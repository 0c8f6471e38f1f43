/*
 * Wraps one HTTP GET and a tolerant way of reading JSON for the server queries. A query fetches a
 * body with QueryGet, parses it with ParseJson and reads members through JsonString and JsonInt,
 * so it has to check values but not types.
 */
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
    body.clear();
    CLibcurlTool tool;
    const int rc = tool.httpGet(url, body, report, kMaxAnswerBytes);
    if (rc == CURLE_WRITE_ERROR) LOG(INFO) << " Answer too large, dropped: more than " << kMaxAnswerBytes;
    return rc;
}

void LogThreadException(const char* name, const char* what) {
    LOG(INFO) << " " << name << " stopped: " << what;
}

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
