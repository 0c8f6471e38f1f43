#pragma once
#include <string>

namespace weblog {

// The library's simple GET: 6 s connect and receive limits, no caching,
// content decoding on, the proxy of the environment. Appends the body to
// out and returns 0 only for status 200; -1 for anything else.
int InternetGet(const std::string& url, std::string& out);

}  // namespace weblog
