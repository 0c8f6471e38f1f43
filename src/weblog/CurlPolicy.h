#pragma once
#include <curl/curl.h>

namespace weblog {

// What every transfer of the reporting library shares: http(s) only, at most
// 10 redirects, TLS verification on, the settings' CA file when one is set.
void ApplyTransferPolicy(CURL* curl);

}  // namespace weblog
