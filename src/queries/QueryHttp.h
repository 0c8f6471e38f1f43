#pragma once
#include <cstddef>
#include <exception>
#include <string>

#include <json/json.h>

// Shared by the server queries: one GET with the answer size limit, and
// reading JSON answers whose shape nobody guarantees.
namespace queries {

// Answers above this size are abandoned as soon as they pass it, and treated
// as unusable.
inline constexpr size_t kMaxAnswerBytes = 1024 * 1024;

// One GET through a fresh CLibcurlTool (redirects followed, 5 s time-out).
// Returns the libcurl code; a body above kMaxAnswerBytes comes back empty,
// with CURLE_WRITE_ERROR.
// report: let the tool log a failure by its error mapping.
int QueryGet(const std::string& url, std::string& body, bool report);

// What one request came to: libcurl's code, the HTTP status of the last
// answer (0 without one) and libcurl's words for a failure.
struct QueryOutcome {
    int code = 0;
    long status = 0;
    std::string error;
};
// QueryGet that also tells how the request ended.
int QueryGet(const std::string& url, std::string& body, bool report, QueryOutcome& outcome);

// The host (and port) of an address; the address itself when it has none.
std::string HostOf(const std::string& url);
// Why a request to url failed, in one line, or empty when it did not fail
// at the connection or HTTP level: a host that DNS does not know, a TLS
// failure with libcurl's reason and the CA store the transfer trusted, any
// other libcurl failure, an HTTP status other than 2xx.
std::string RequestFailureCause(const std::string& url, const QueryOutcome& outcome);
// RequestFailureCause, or for a body that is no answer (empty, or a web
// page) why not; empty when the body may be read as an answer.
std::string AnswerFailureCause(const std::string& url, const QueryOutcome& outcome, const std::string& body);

// True for "http://" and "https://" addresses (any case): the only schemes
// the program downloads from when an address comes from a server.
bool IsHttpUrl(const std::string& url);

// Percent-encodes everything but letters, digits and "-._~".
std::string EncodeQueryValue(const std::string& text);

// Parses body as JSON; false on a syntax error. errors gets the parser's text.
bool ParseJson(const std::string& body, Json::Value& root, std::string& errors);
// Members of a JSON object; a missing member, a member of another type or a
// value that is no object gives "" / 0.
std::string JsonString(const Json::Value& object, const char* key);
int JsonInt(const Json::Value& object, const char* key);

void LogThreadException(const char* name, const char* what);

// Runs a thread body so that no exception leaves the thread: one is logged
// with the thread's name and the thread ends as if it had failed. Returns 0.
template <class Body>
int RunThreadBody(const char* name, Body&& body) {
    try {
        body();
    } catch (const std::exception& e) {
        LogThreadException(name, e.what());
    } catch (...) {
        LogThreadException(name, "unknown exception");
    }
    return 0;
}

}  // namespace queries
