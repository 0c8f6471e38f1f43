#include "config/EmbeddedSkin.h"

extern "C" {
extern const unsigned char oi_skin_zip_start[];
extern const unsigned char oi_skin_zip_end[];
}

namespace config {

const unsigned char* EmbeddedSkinData() { return oi_skin_zip_start; }

size_t EmbeddedSkinSize() { return static_cast<size_t>(oi_skin_zip_end - oi_skin_zip_start); }

std::string CutDownloaderId(const std::string& configureXml) {
    std::string text = configureXml;
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    size_t key = text.find("Downloader_id");
    if (key == std::string::npos) return {};
    size_t eq = text.find('=', key);
    if (eq == std::string::npos || eq + 2 > text.size()) return {};
    size_t close = text.find('"', eq + 2);
    if (close == std::string::npos) return {};
    return text.substr(eq + 2, close - (eq + 2));
}

}  // namespace config
