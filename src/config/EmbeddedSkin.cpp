/*
 * Exposes the linked-in skin archive as a pointer and a byte count, taken from two external
 * symbols.
 */
#include "config/EmbeddedSkin.h"

extern "C" {
extern const unsigned char oi_skin_zip_start[];
extern const unsigned char oi_skin_zip_end[];
}

namespace config {

const unsigned char* EmbeddedSkinData() { return oi_skin_zip_start; }

size_t EmbeddedSkinSize() { return static_cast<size_t>(oi_skin_zip_end - oi_skin_zip_start); }

}  // namespace config
