/*
 * Splits one section of an INI-like text into key and value pairs, and judges a single value by
 * the kind of setting its key names. EndpointValueFault picks the kind, and HostFault does the
 * work both for plain hosts and, through AddressFault, for the host part of an address. A fault
 * comes back as the tail of a sentence about the value; an empty string means there is none.
 * NearestKey ranks known keys by edit distance.
 */
#include "kit/brand/Endpoints.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "config/Settings.h"
#include "text/Text.h"

namespace kit {

namespace {

using text::Lower;
using text::Trim;

// Levenshtein distance kept in one row: after round i, row[j] is the cost of turning the first i
// letters of a into the first j of b. Two swapped letters cost 2, as from "hots" to "host".
size_t Distance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // Here row[j] is still the previous round's and row[j - 1] already this round's. The
            // old value is saved because it is the next column's diagonal.
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

bool IsHostKey(const std::string& key) {
    using S = config::Settings;
    static const std::set<std::string> hosts = {S::kUpdateHost,     S::kAliCdnHost,       S::kAliCdnHostSister,
                                                S::kAwsCdnHost,     S::kDataServiceHost,  S::kDataServiceTestHost,
                                                S::kKitServiceHost, S::kKitServiceHostAlt};
    return hosts.count(key) != 0;
}

bool IsAddressKey(const std::string& key) {
    using S = config::Settings;
    static const std::set<std::string> addresses = {
        S::kAlertExceptionUrl, S::kServiceAddressFileUrl, S::kUserServiceBaseUrl, S::kGeoCsvUrl,
        S::kDataCollectorUrl,  S::kTestCollectorUrl,      S::kGa4CollectUrl};
    return addresses.count(key) != 0;
}

bool IsDnsName(const std::string& host) {
    if (host.empty() || host.size() > 253) return false;
    size_t start = 0;
    // The bound is <= so that a trailing dot is seen: for "a." start reaches 2, the label is empty
    // and the name is refused. A dotted IPv4 address passes as four labels of digits.
    while (start <= host.size()) {
        size_t dot = host.find('.', start);
        if (dot == std::string::npos) dot = host.size();
        const std::string label = host.substr(start, dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        for (unsigned char c : label)
            if (!std::isalnum(c) && c != '-') return false;
        start = dot + 1;
        if (dot == host.size()) break;
    }
    return true;
}

std::string HostFault(const std::string& value);

// Why an http or https address does not parse, or empty: scheme, then a
// host[:port] as HostFault takes it, then anything from "/", "?" or "#".
std::string AddressFault(const std::string& value) {
    const size_t colon = value.find("://");
    const std::string scheme = Lower(value.substr(0, colon == std::string::npos ? 0 : colon));
    if (colon == std::string::npos || scheme.empty()) return "is no address (scheme://host/path)";
    if (scheme != "http" && scheme != "https") return "is no http or https address";
    const size_t start = colon + 3;
    const size_t end = value.find_first_of("/?#", start);
    const std::string authority = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (authority.find('@') != std::string::npos) return "names a user; the program sends none";
    if (const std::string fault = HostFault(authority); !fault.empty())
        return "names the host \"" + authority + "\", which " + fault;
    if (value.find_first_of(" \t") != std::string::npos) return "holds a blank";
    return {};
}

std::string HostFault(const std::string& value) {
    if (value.empty()) return "is empty";
    if (value.find_first_of("/?#@ ") != std::string::npos) return "is no host[:port] (no scheme, path or user)";
    std::string host = value, port;
    if (host.front() == '[') {
        // For "[::1]:443" close is 4, inside is "::1" and the port is "443". The colon required
        // inside keeps a bracketed IPv4 address out.
        const size_t close = host.find(']');
        const std::string inside = host.substr(1, close == std::string::npos ? 0 : close - 1);
        if (close == std::string::npos || inside.empty() ||
            inside.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos ||
            inside.find(':') == std::string::npos)
            return "is no host[:port]";
        if (close + 1 < host.size() && host[close + 1] != ':') return "is no host[:port]";
        port = close + 1 < host.size() ? host.substr(close + 2) : std::string();
        host.clear();
        if (close + 1 == value.size()) return {};
    } else if (const size_t colon = host.rfind(':'); colon != std::string::npos) {
        // The last colon starts the port. An IPv6 address without brackets is refused: "::1"
        // leaves the host ":", which is no DNS label.
        port = host.substr(colon + 1);
        host.resize(colon);
        if (port.empty()) return "has no port from 1 to 65535";
    }
    if (!port.empty()) {
        // At most five digits are converted; other text becomes 0 and falls to the same range test
        // that refuses 65536.
        const bool digits =
            port.size() <= 5 && std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); });
        const int64_t number = digits ? text::LeadingInt64(port) : 0;
        if (number < 1 || number > 65535) return "has no port from 1 to 65535";
    }
    if (!value.empty() && value.front() != '[' && !IsDnsName(host)) return "is no host name or address";
    return {};
}

}  // namespace

std::vector<std::pair<std::string, std::string>> EndpointLines(const std::string& text, const std::string& section) {
    std::vector<std::pair<std::string, std::string>> lines;
    bool inside = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[') {
            // Section names match in any letter case. A section that appears twice gives the lines
            // of both parts, and repeated keys stay separate pairs.
            inside = Lower(Trim(line.substr(1, line.find(']') - 1))) == Lower(section);
            continue;
        }
        if (!inside) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) lines.emplace_back(line, std::string());
        else lines.emplace_back(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
    }
    return lines;
}

std::optional<std::string> NearestKey(const std::string& key, const std::vector<std::string>& known) {
    std::optional<std::string> best;
    size_t bestDistance = 0;
    for (const auto& candidate : known) {
        const size_t d = Distance(Lower(key), Lower(candidate));
        // The strict comparison lets the earlier key in the list win a tie.
        if (!best || d < bestDistance) best = candidate, bestDistance = d;
    }
    // The slip allowed grows with the known key's length: 2 edits up to 8 letters, 6 edits at 18.
    if (best && bestDistance <= std::max<size_t>(2, best->size() / 3)) return best;
    return std::nullopt;
}

std::string EndpointValueFault(const std::string& key, const std::string& value) {
    using S = config::Settings;
    // Keys are matched exactly, letter case included. A host may not be empty, and a key of none
    // of these kinds is passed without any check of its value.
    if (IsHostKey(key)) return HostFault(value);
    if (IsAddressKey(key)) return value.empty() ? std::string() : AddressFault(value);
    if (key == S::kDataServiceScheme || key == S::kKitServiceScheme)
        return value == "http" || value == "https" ? std::string() : "is neither http nor https";
    return {};
}

}  // namespace kit
