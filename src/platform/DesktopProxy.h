#pragma once
#include <string>
#include <vector>

namespace platform {

// The proxies the desktop's settings choose for url, best first, as GIO's
// proxy resolver answers ("direct://", "http://host:port", "socks5://..."):
// GNOME's settings, an automatic configuration (PAC) address, KDE's through
// libproxy. Empty when GIO is not on this machine or cannot answer. GIO
// (libgio-2.0.so.0) is opened on first use, not linked: the console needs
// no GLib. Thread-safe.
std::vector<std::string> DesktopProxiesFor(const std::string& url);

}  // namespace platform
