#pragma once
#include <string>

namespace weblog {

// The library's simple GET through the one request set-up: 6 s connect and
// receive limits and a total limit, no caching, no content encoding, an
// answer of at most transfer::kMaxAnswerBytes, the proxy of the environment.
// Appends the body to out and returns 0 only for status 200; -1 for anything
// else (a longer answer included).
int InternetGet(const std::string& url, std::string& out);

// The total limit of InternetGet: a server that trickles bytes never holds
// the reporter's sending thread longer. Tests shorten it.
struct InternetGetLimits {
    long totalMs = 30000;
};
InternetGetLimits& InternetGetTuning();

}  // namespace weblog
