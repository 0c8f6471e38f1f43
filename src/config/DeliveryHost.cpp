/*
 * A case-sensitive substring test that matches anywhere in the address, not just its host.
 */
#include "config/DeliveryHost.h"

namespace FuntionImpl {

bool IsDeliveryHostUrl(const std::string& url) {
    return url.find("//cdn.") != std::string::npos || url.find("//dl.") != std::string::npos;
}

}  // namespace FuntionImpl
