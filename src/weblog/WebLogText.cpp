/*
 * Builds short strings and random identifiers out of text and bytes. The two percent encoders
 * start from the same transfer::EscapeQueryValue result: one returns it as it is, the other
 * rewrites its escapes. A GUID travels as GuidBytes from NewGuid to either formatter, which differ
 * in dashes and letter case. The functions share no state, so they can be called in any order.
 */
#include "weblog/WebLogText.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "transfer/TransferPolicy.h"

namespace weblog {

// libcurl keeps only the unreserved characters; the collector's rule also
// keeps ! & ' ( ) * = and writes the hexadecimal digits in lower case.
std::string PercentEncodeQuery(const std::string& text) {
    static const char kAlsoKept[] = "!&'()*=";
    const std::string escaped = transfer::EscapeQueryValue(text);
    std::string out;
    out.reserve(escaped.size());
    for (size_t i = 0; i < escaped.size(); ++i) {
        // A '%' with fewer than two characters after it is copied as it stands, which keeps substr
        // and the jump below inside the text.
        if (escaped[i] != '%' || i + 2 >= escaped.size()) {
            out += escaped[i];
            continue;
        }
        const char c = static_cast<char>(std::strtol(escaped.substr(i + 1, 2).c_str(), nullptr, 16));
        // strchr also finds the terminating zero, so without the first test "%00" would come out
        // as a raw zero byte.
        if (c != 0 && std::strchr(kAlsoKept, c) != nullptr) {
            out += c;
        } else {
            out += '%';
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(escaped[i + 1])));
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(escaped[i + 2])));
        }
        // Passes the two digits; ++i passes the '%'. "%2F" becomes "%2f" and "%21" becomes "!".
        i += 2;
    }
    return out;
}

std::string PercentEncodeValue(const std::string& text) { return transfer::EscapeQueryValue(text); }

std::optional<GuidBytes> NewGuid() {
    unsigned char b[16];
    if (RAND_bytes(b, sizeof b) != 1) return std::nullopt;
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    GuidBytes g;
    // The first byte is the highest: 01 02 03 04 gives 0x01020304. Widening before the shift keeps
    // a first byte of 0x80 or more out of the sign bit of int.
    g.data1 = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    g.data2 = static_cast<uint16_t>((b[4] << 8) | b[5]);
    g.data3 = static_cast<uint16_t>((b[6] << 8) | b[7]);
    for (int i = 0; i < 8; ++i) g.data4[i] = b[8 + i];
    return g;
}

std::string FormatUserGuid(const GuidBytes& g) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.data1, g.data2, g.data3,
                  g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
    return buf;
}

std::string FormatSessionId(const GuidBytes& g) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%08X%04X%04x%02X%02X%02X%02X%02X%02X%02X%02X", g.data1, g.data2, g.data3,
                  g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
    return buf;
}

std::string FirstWord(const std::string& text) {
    std::istringstream in(text);
    // Leading blanks are skipped; with nothing else in the text, word stays empty.
    std::string word;
    in >> word;
    return word;
}

}  // namespace weblog
