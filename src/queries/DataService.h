#pragma once
#include <cstdint>
#include <string>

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

// Thread bodies; both return 0. The privacy query fills the link map of the
// configuration; the banner query downloads the images, fills the banner map
// and posts MSG_BANNERS_READY once every banner has loaded.
int GetCbsPrivacy(QueryHost& host);
int GetCbsBanner(QueryHost& host);

}  // namespace queries
