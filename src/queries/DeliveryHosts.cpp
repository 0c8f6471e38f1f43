#include "queries/DeliveryHosts.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "config/CConfigure.h"
#include "config/Settings.h"
#include "log/Log.h"
#include "platform/Os.h"
#include "platform/Registry.h"
#include "text/Text.h"

namespace FuntionImpl {

namespace {

constexpr const char* kCounterName = "RequestTooMuchTimes";

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

std::string GetUrlHost(const std::string& url) {
    const size_t dot = url.find('.');
    if (dot == std::string::npos) return {};
    const size_t end = url.find('/', dot);
    if (end == std::string::npos) return {};
    const size_t slash = url.rfind('/', dot);
    if (slash == std::string::npos) return {};
    return text::Lower(url.substr(slash + 1, end - slash - 1));
}

int GetHostKind(const std::string& url) {
    using config::Settings;
    const std::string host = GetUrlHost(url);
    if (host.size() < 2) return HOST_MAIN_DELIVERY;
    // The order decides: "cdn.ali.test" is main delivery although it contains "ali", and the "ali"
    // search runs before the AWS name is compared.
    if (StartsWith(host, "dl.") || StartsWith(host, "cdn.")) return HOST_MAIN_DELIVERY;
    if (host == text::Lower(Settings::Get(Settings::kAliCdnHost))) return HOST_ALI_CDN;
    if (host == text::Lower(Settings::Get(Settings::kAliCdnHostSister))) return HOST_ALI_CDN;
    if (host.find("ali") != std::string::npos) return HOST_ALI_CDN;
    if (host == text::Lower(Settings::Get(Settings::kAwsCdnHost))) return HOST_AWS_CDN;
    return HOST_OTHER;
}

std::string checkRemotePath(const CConfigure& config, const std::vector<std::string>& urls) {
    LOG(INFO) << " isForbidCDN: " << (IsRequestTooMuch(config) ? 1 : 0);
    for (const std::string& url : urls) {
        if (IsDeliveryHostUrl(url)) continue;
        LOG(INFO) << " UrlUsed: " << url;
        return url;
    }
    LOG(INFO) << " checkRemotePath fail: "
              << "-1";
    return {};
}

std::string RequestTooMuchKey(const CConfigure& config) {
    return "SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + config.GetSoftwareName();
}

bool IsRequestTooMuch(const CConfigure& config) {
    platform::Registry* reg = platform::Os().registry;
    if (!reg) return false;
    const auto value = reg->GetString(platform::Hive::LocalMachine, RequestTooMuchKey(config), kCounterName);
    if (!value) return false;
    return CConfigure::ToInt(*value) >= 4;
}

bool AddRequestTooMuchTimes(const CConfigure& config) {
    platform::Registry* reg = platform::Os().registry;
    if (!reg) return false;
    const std::string key = RequestTooMuchKey(config);
    const auto value = reg->GetString(platform::Hive::LocalMachine, key, kCounterName);
    int count = value ? CConfigure::ToInt(*value) : 0;
    // Missing, zero and negative values become 1; 3 becomes 4, where IsRequestTooMuch turns true.
    // The largest int stays, since adding one would overflow.
    count = count < 1 ? 1 : (count == std::numeric_limits<int>::max() ? count : count + 1);
    // The value needs its key, so the key is created first.
    if (!reg->CreateKey(platform::Hive::LocalMachine, key)) return false;
    return reg->SetString(platform::Hive::LocalMachine, key, kCounterName, std::to_string(count));
}

}  // namespace FuntionImpl
