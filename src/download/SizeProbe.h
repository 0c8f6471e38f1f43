#pragma once
#include <cstdint>
#include <string>

#include "report/UsageSink.h"

// What one size probe learned about a remote file.
struct ProbeResult {
    int64_t size = 0;  // 0 when the probe failed
    int curlCode = 0;  // libcurl's result of the last request
    // The address the answer came from (the end of the redirect chain, or
    // where a "back_url=" sent the probe), as far as the probe got.
    std::string url;
    // The delivery network's answer ("location/status", or X-Cache's value)
    // of the last request that named one; empty when none did.
    std::string cdnResult;
    // The probe read a final answer: etag and lastModified are its
    // validators (empty when it sent none). False when it gave up before.
    bool answered = false;
    std::string etag, lastModified;
};

// Asks the server for the size of the file at url: a HEAD request (libcurl
// follows redirects, a "back_url=" in a Location sends the probe on from
// there), then the first byte when the HEAD answer has no usable length.
// Each CDN answer seen is sent to events as it comes.
ProbeResult SizeProbe(report::UsageSink& events, const std::string& url);
