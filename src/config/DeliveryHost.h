#pragma once
#include <string>

namespace FuntionImpl {

// True when the address is on a delivery host: it contains "//cdn." or "//dl.".
// Such an address is never a direct download candidate and gets the CDN rules.
bool IsDeliveryHostUrl(const std::string& url);

}  // namespace FuntionImpl
