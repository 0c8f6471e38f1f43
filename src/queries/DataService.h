#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <json/json.h>

#include "config/CConfigure.h"

// Signed GETs to the data service: per-language privacy and licence links,
// and the banners shown while the product installs.
namespace FuntionImpl {

// MD5 (RFC 1321) of the bytes of text, 32 lower-case hexadecimal digits.
std::string Md5Hex(const std::string& text);
// Seconds since 1970 (UTC) by the OS layer's clock.
int64_t CurrentUnixTime();
// Signed address of the privacy-link query; logged.
std::string GetPrivacyUrl(int parentPid);
// Signed address of the banner query for an EnumLanguage value; logged.
std::string GetBannerPicUrl(int parentPid, int language);

}  // namespace FuntionImpl

namespace queries {

class QueryHost;

// Where a banner image is stored: working folder, "/", the sort value and the
// address's extension. The extension is kept only when it is a short run of
// letters and digits after the address's last "."; anything else gives ".png",
// so no address can name a file outside the working folder.
std::string BannerFilePath(const std::string& workFolder, int sort, const std::string& bannerUrl);

// What the answer test of a data-service body found.
enum class AnswerCheck {
    kUsable,     // JSON, and when it names a "code", that code is 200
    kNotJson,    // a syntax error
    kErrorCode,  // an error object ("code" other than 200)
};
// Parses body into root and applies the error-object test. errors gets the
// JSON parser's text.
AnswerCheck CheckAnswer(const std::string& body, Json::Value& root, std::string& errors);

// One "urls" member of a privacy entry as read, for the log and the events.
struct LinkSeen {
    Json::ArrayIndex index = 0;
    std::string field;
    size_t urlChars = 0;
    bool refused = false;  // not empty, but no http or https address
};
// The links of one "lang_code": empty when the answer gave none (or only
// refused ones); a later "p" or "tc" overrides an earlier one.
struct PrivacyLinks {
    std::string langCode;
    std::string privacy, license;
    std::vector<LinkSeen> seen;
};
// The privacy answer's entries in order; nothing when root is no array.
// Only http and https addresses are kept: the window opens them.
std::vector<PrivacyLinks> ParsePrivacyLinks(const Json::Value& root);

// At most this many banners of an answer are taken; each costs downloads.
inline constexpr Json::ArrayIndex kMaxBanners = 16;
// The banner answer's entries in order, at most kMaxBanners; nothing when
// root is no array. jumpUrl is kept only when http or https (the window
// opens it); bannerUrl is as given, refused by the caller.
std::vector<BannerRecord> ParseBanners(const Json::Value& root);

// Thread bodies; both return 0. The privacy query fills the link map of the
// configuration; the banner query downloads the images, fills the banner map
// and posts MSG_BANNERS_READY once every banner has loaded.
int GetCbsPrivacy(QueryHost& host);
int GetCbsBanner(QueryHost& host);

}  // namespace queries
