#include "queries/RegionCheck.h"

#include "config/CConfigure.h"
#include "config/Log.h"
#include "config/Settings.h"
#include "config/TestSettings.h"
#include "queries/QueryHost.h"
#include "queries/QueryHttp.h"

namespace queries {

namespace {

constexpr size_t kMaxLoggedBody = 1024;

int Base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Looks the IP country up and keeps it in the host; false when the service
// gave no answer (the region check then blocks nobody).
bool LookUpIpCountry(QueryHost& host) {
    const std::string url = DecodeBase64(config::Settings::Get(config::Settings::kGeoJsonUrlBase64));
    std::string body;
    const int rc = QueryGet(url, body, false);
    LOG(INFO) << "Get IP address ret: " << rc << "  content: " << body.substr(0, kMaxLoggedBody);
    if (rc != 0 || body.empty()) return false;
    Json::Value root;
    std::string errors;
    if (!ParseJson(body, root, errors) || !errors.empty()) {
        LOG(INFO) << "IP address parse fail";
        return true;
    }
    LOG(INFO) << "IP address parse success";
    const std::string code = JsonString(root, "countryCode");
    host.SetIpCountry(code);
    LOG(INFO) << "current country code : " << code;
    return true;
}

}  // namespace

std::string DecodeBase64(const std::string& text) {
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    bool padding = false;
    for (unsigned char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c == '=') {
            padding = true;
            continue;
        }
        const int v = Base64Value(c);
        if (v < 0 || padding) return {};
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

bool IsNotSupport(QueryHost& host, bool always) {
    if (FuntionImpl::IsSkipLimit()) return false;
    CConfigure& config = host.Config();
    if (!always && config.GetForbidCountries().empty()) return false;
    if (host.IpCountry().empty() && !LookUpIpCountry(host)) return false;

    const std::string ip = host.IpCountry();
    const bool ipForbidden = !ip.empty() && config.IsForbiddenCountry(ip);
    const std::string system = config.GetSystemRegion();
    const bool systemForbidden = !system.empty() && config.IsForbiddenCountry(system);
    LOG(INFO) << " Limit result is : " << (ipForbidden ? 1 : 0) << ", " << (systemForbidden ? 1 : 0);
    return ipForbidden || systemForbidden;
}

}  // namespace queries
