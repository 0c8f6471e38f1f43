#pragma once

namespace platform {

// Logs the user's proxy settings (http_proxy, https_proxy, no_proxy); 0 when
// none is set, else 1, 2 or 3 for the last one present in that order.
int GetIEProxyConfig();

}  // namespace platform
