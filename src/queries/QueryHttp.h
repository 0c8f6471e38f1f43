#pragma once
#include <cstddef>
#include <string>

#include <json/json.h>

// Shared by the server queries: one GET with the answer size limit, and
// reading JSON answers whose shape nobody guarantees.
namespace queries {

// Answers above this size are cut off and treated as unusable.
inline constexpr size_t kMaxAnswerBytes = 1024 * 1024;

// One GET through a fresh CLibcurlTool (redirects followed, 5 s time-out).
// Returns the libcurl code; a body above kMaxAnswerBytes comes back empty.
// report: let the tool log a failure by its error mapping.
int QueryGet(const std::string& url, std::string& body, bool report);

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

}  // namespace queries
