#pragma once
#include <optional>
#include <string>

namespace queries {

class QueryHost;

// Standard Base64 (padding optional, blanks skipped); "" when text is not
// Base64. The geolocation address is kept encoded and decoded per use.
std::string DecodeBase64(const std::string& text);

// The country of a geolocation answer: its "countryCode" when that is two
// capital letters A-Z, else "" (the sub-program limit is searched as a
// substring, so a shorter or longer code would match wrongly). Nothing when
// body is no JSON.
std::optional<std::string> ParseIpCountry(const std::string& body);

// The geolocation answer as the log shows it: only the texts "status" and
// "countryCode" of a JSON object (the answer also names the caller's public
// address, which stays out of the log); the size of anything else.
std::string GeoAnswerForLog(const std::string& body);

// True when the user's region is blocked by ForbidCountries: by the country
// of the public IP address (looked up once successfully per run and kept in
// the host) or by the system's region. always = false skips everything when
// the list is empty; true looks the IP country up even then. SkipLimit in
// the test settings blocks nobody and asks nothing.
bool IsNotSupport(QueryHost& host, bool always);

}  // namespace queries
