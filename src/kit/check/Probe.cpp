/*
 * Makes one HTTP request with libcurl and turns the outcome into a ProbeAnswer. Probe has the
 * shared transfer code prepare the handle, adds the request's own options on top, and lets curl
 * push the body through one of two write callbacks, into a string or into the caller's FILE. When
 * the transfer fails, Cause words the curl code as a readable fault, naming the host that HostOf
 * cut out of the URL.
 */
#include "kit/check/Probe.h"

#include <curl/curl.h>

#include <memory>

#include "transfer/TransferPolicy.h"

namespace kit::check {

namespace {

struct Handle {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct Headers {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// 4194304 bytes; a body of exactly this size still fits.
constexpr size_t kMaxBodyInMemory = 4 * 1024 * 1024;

// Called by curl once per received chunk. Returning fewer bytes than were offered makes curl abort
// the transfer with a write error, so an oversized body ends as a failed probe and body keeps the
// chunks accepted before.
size_t ToString(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    if (body->size() + size * count > kMaxBodyInMemory) return 0;
    body->append(data, size * count);
    return size * count;
}

// A short fwrite, as on a full disk, returns a smaller count and so aborts the transfer too.
size_t ToFile(char* data, size_t size, size_t count, void* user) {
    return std::fwrite(data, 1, size * count, static_cast<std::FILE*>(user));
}

// detail is curl's error buffer and must not be null; when it is empty the generic text for the
// code stands in. TLS failures are sorted out before the switch.
std::string Cause(CURLcode code, const std::string& host, const char* detail) {
    const std::string why = *detail != '\0' ? detail : curl_easy_strerror(code);
    if (transfer::IsTlsFailure(code)) return "TLS: " + why;
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST: return "DNS: " + host + " does not resolve (" + why + ")";
        case CURLE_COULDNT_RESOLVE_PROXY: return "DNS: the proxy does not resolve (" + why + ")";
        case CURLE_COULDNT_CONNECT: return "no connection to " + host + " (" + why + ")";
        case CURLE_OPERATION_TIMEDOUT: return "timed out: " + why;
        case CURLE_UNSUPPORTED_PROTOCOL: return "refused: only http and https are followed (" + why + ")";
        default: return why;
    }
}

}  // namespace

std::string HostOf(const std::string& url) {
    const size_t scheme = url.find("://");
    const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t end = url.find_first_of("/?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

ProbeAnswer Probe(const ProbeRequest& request) {
    transfer::GlobalInit();
    ProbeAnswer answer;
    answer.host = HostOf(request.url);
    std::unique_ptr<CURL, Handle> curl(curl_easy_init());
    if (!curl) {
        // curlCode is still 0 here, so callers have to judge success by Answered() and not by the
        // code.
        answer.fault = "no HTTP handle";
        return answer;
    }
    transfer::RequestOptions options;
    options.connectTimeoutS = 10;
    options.timeoutS = request.timeoutS;
    const CURLcode prepared = transfer::PrepareRequest(curl.get(), request.url, options);
    if (prepared != CURLE_OK) {
        answer.curlCode = prepared;
        answer.fault = "the transfer policy refused it: " + std::string(curl_easy_strerror(prepared));
        return answer;
    }
    // Zeroed so that Cause can tell that curl wrote no text of its own.
    char detail[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, detail);
    if (request.head) curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
    if (!request.range.empty()) curl_easy_setopt(curl.get(), CURLOPT_RANGE, request.range.c_str());
    if (request.sink != nullptr) {
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, ToFile);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, request.sink);
    } else {
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, ToString);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer.body);
    }
    const CURLcode code = curl_easy_perform(curl.get());
    answer.curlCode = code;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &answer.status);
    // The curl code alone decides the fault here; the HTTP status is passed on for the caller to
    // judge.
    if (code != CURLE_OK) answer.fault = Cause(code, answer.host, detail);
    return answer;
}

}  // namespace kit::check
