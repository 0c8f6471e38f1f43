#pragma once
#include <cstdio>
#include <string>

// One request of `check`, made as the program makes its requests
// (transfer::PrepareRequest: the brand's TLS CAs, HTTP and HTTPS only), and
// what went wrong told as a maker can act on it.
namespace kit::check {

struct ProbeRequest {
    std::string url;
    std::string range;          // "0-": a ranged GET
    bool head = false;          // HEAD instead of GET
    std::FILE* sink = nullptr;  // the body goes here instead of into body
    long timeoutS = 30;
};

struct ProbeAnswer {
    int curlCode = 0;
    long status = 0;
    std::string body;
    std::string host;   // host[:port] of the address
    std::string fault;  // empty when an HTTP answer came; else DNS, connection, TLS (with the reason), time-out
    bool Answered() const { return fault.empty(); }
};

ProbeAnswer Probe(const ProbeRequest& request);

// "host[:port]" of an address, for the printed lines.
std::string HostOf(const std::string& url);

}  // namespace kit::check
