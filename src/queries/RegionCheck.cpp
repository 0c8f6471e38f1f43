/*
 * Decides whether the user's region is blocked, from the country of the public IP address and the
 * system's region. IsNotSupport drives it: when the host knows no country yet, LookUpIpCountry
 * decodes the service address, fetches the answer, logs a reduced form and stores the parsed code
 * in the host, where IsNotSupport reads it back.
 */
#include "queries/RegionCheck.h"

#include <openssl/evp.h>

#include "config/CConfigure.h"
#include "config/Settings.h"
#include "config/TestSettings.h"
#include "log/Log.h"
#include "queries/QueryHost.h"
#include "queries/QueryHttp.h"

namespace queries {

namespace {

// Looks the IP country up and keeps it in the host; false when the service
// gave no answer (the region check then blocks nobody).
bool LookUpIpCountry(QueryHost& host) {
    const std::string url = DecodeBase64(config::Settings::Get(config::Settings::kGeoJsonUrlBase64));
    std::string body;
    const int rc = QueryGet(url, body, false);
    LOG(INFO) << "Get IP address ret: " << rc << "  content: " << GeoAnswerForLog(body);
    if (rc != 0 || body.empty()) return false;
    const std::optional<std::string> parsed = ParseIpCountry(body);
    if (!parsed) {
        LOG(INFO) << "IP address parse fail";
        // True although no country is known: an answer did arrive, so IsNotSupport goes on to the
        // system's region. The host's country stays empty, and the next check asks again.
        return true;
    }
    LOG(INFO) << "IP address parse success";
    const std::string& code = *parsed;
    // The code may be "" when the JSON holds no usable one; the host then still counts as not
    // looked up.
    host.SetIpCountry(code);
    LOG(INFO) << "current country code : " << code;
    return true;
}

}  // namespace

std::optional<std::string> ParseIpCountry(const std::string& body) {
    Json::Value root;
    std::string errors;
    if (!ParseJson(body, root, errors) || !errors.empty()) return std::nullopt;
    const std::string code = JsonString(root, "countryCode");
    // Lower case is refused, not converted: "US" is kept, "us" and "USA" give "".
    const bool twoCapitals = code.size() == 2 && code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z';
    return twoCapitals ? code : std::string();
}

std::string GeoAnswerForLog(const std::string& body) {
    if (body.empty()) return {};
    Json::Value root;
    std::string errors;
    if (!ParseJson(body, root, errors) || !errors.empty() || !root.isObject())
        return "(" + std::to_string(body.size()) + " bytes)";
    Json::Value shown(Json::objectValue);
    // Reading a missing name through the non-const root adds a null member to root; only shown is
    // written out, so the log is not affected.
    for (const char* name : {"status", "countryCode"})
        if (root[name].isString()) shown[name] = root[name];
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    return Json::writeString(compact, shown);
}

std::string DecodeBase64(const std::string& text) {
    // EVP_DecodeBlock wants whole groups of four: blanks and padding go, the
    // padding is put back, and the padding's zero bytes are cut again.
    std::string clean;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') clean += c;
    while (!clean.empty() && clean.back() == '=') clean.pop_back();
    // The trailing "=" are gone by now, so one that is left stands in the middle: "QQ==QQ==" gives
    // "".
    if (clean.find('=') != std::string::npos) return {};
    if (clean.size() % 4 == 1) clean.pop_back();  // six bits make no byte
    const size_t padding = (4 - clean.size() % 4) % 4;
    clean.append(padding, '=');
    std::string out(clean.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
    if (n < 0) return {};
    // EVP_DecodeBlock counts the padding's bytes too. "QUI" gets one "=", decodes to n = 3 and is
    // cut to the 2 bytes "AB".
    out.resize(static_cast<size_t>(n) - padding);
    return out;
}

bool IsNotSupport(QueryHost& host, bool always) {
    if (FuntionImpl::IsSkipLimit()) return false;
    CConfigure& config = host.Config();
    if (!always && config.GetForbidCountries().empty()) return false;
    // A country already in the host saves the request. Without an answer the check ends here,
    // before the system's region is looked at.
    if (host.IpCountry().empty() && !LookUpIpCountry(host)) return false;

    const std::string ip = host.IpCountry();
    // An empty code means unknown and is not compared with the list.
    const bool ipForbidden = !ip.empty() && config.IsForbiddenCountry(ip);
    const std::string system = config.GetSystemRegion();
    const bool systemForbidden = !system.empty() && config.IsForbiddenCountry(system);
    LOG(INFO) << " Limit result is : " << (ipForbidden ? 1 : 0) << ", " << (systemForbidden ? 1 : 0);
    return ipForbidden || systemForbidden;
}

}  // namespace queries
