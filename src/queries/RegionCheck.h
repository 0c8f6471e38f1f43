#pragma once
#include <string>

namespace queries {

class QueryHost;

// Standard Base64 (padding optional, blanks skipped); "" when text is not
// Base64. The geolocation address is kept encoded and decoded per use.
std::string DecodeBase64(const std::string& text);

// True when the user's region is blocked by ForbidCountries: by the country
// of the public IP address (looked up once successfully per run and kept in
// the host) or by the system's region. always = false skips everything when
// the list is empty; true looks the IP country up even then. SkipLimit in
// the test settings blocks nobody and asks nothing.
bool IsNotSupport(QueryHost& host, bool always);

}  // namespace queries
