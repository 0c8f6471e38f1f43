#pragma once
#include <string>
#include <vector>

#include "config/DeliveryHost.h"

class CConfigure;

// Package addresses: host names and their kinds, the choice of the direct
// address, and the too-many-requests counter kept in the registry store.
namespace FuntionImpl {

enum HostKind {
    HOST_MAIN_DELIVERY = 10,  // "dl." or "cdn." host, or no usable host name
    HOST_OTHER = 11,
    HOST_ALI_CDN = 12,
    HOST_AWS_CDN = 13,
};

// The lower-cased host of an address; empty when none can be found.
std::string GetUrlHost(const std::string& url);
// One of HostKind; the CDN host names are settings.
int GetHostKind(const std::string& url);

// The first address of urls that is not on a delivery host, or "".
std::string checkRemotePath(const CConfigure& config, const std::vector<std::string>& urls);

// Registry key of the counter: the uninstall key named after Software_name.
std::string RequestTooMuchKey(const CConfigure& config);
// True when the stored counter is 4 or more.
bool IsRequestTooMuch(const CConfigure& config);
// Raises the stored counter by one (a missing or bad value counts as 0);
// false when it could not be written.
bool AddRequestTooMuchTimes(const CConfigure& config);

}  // namespace FuntionImpl
