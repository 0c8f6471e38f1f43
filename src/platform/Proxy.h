#pragma once
#include <string>

namespace platform {

// Logs the user's proxy settings (http_proxy, https_proxy, no_proxy), their
// credentials hidden; 0 when none is set, else 1, 2 or 3 for the last one
// present in that order.
int GetIEProxyConfig();

// A proxy setting fit for the log: whatever precedes the last "@" (after
// the scheme) becomes "***", so "http://user:secret@host:3128" reads
// "http://***@host:3128". A value without "@" is returned as it is.
std::string HideProxyCredentials(const std::string& value);

}  // namespace platform
