/*
 * Sets redirect, protocol and TLS options on a handle the caller owns, reading the CA path anew on
 * each call.
 */
#include "weblog/CurlPolicy.h"

#include <string>

#include "config/Settings.h"

namespace weblog {

void ApplyTransferPolicy(CURL* curl) {
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string caFile = config::Settings::Get(config::Settings::kCaFile);
    // libcurl copies the path, so the local string may go.
    if (!caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
}

}  // namespace weblog
