#pragma once
#include <curl/curl.h>

namespace transfer {

// The one transfer policy of every libcurl user (download engine, server
// queries, reporting library): HTTP and HTTPS only, for the request and for
// every redirect; TLS verification on; trusted CAs are the system store plus
// the settings' CaFile, which means the same thing everywhere. Redirect
// limits and time-outs stay with each caller. CURLE_OK, or the code of the
// first option libcurl refused.
CURLcode ApplyTransferPolicy(CURL* curl);

}  // namespace transfer
