#include "Png.h"

#include <array>
#include <cstdint>

namespace simsvc {
namespace {

uint32_t Crc32(const std::string& data, size_t from) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = from; i < data.size(); ++i) c = table[(c ^ static_cast<uint8_t>(data[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void Be32(std::string& out, uint32_t v) {
    for (int i = 3; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void Chunk(std::string& png, const char* type, const std::string& data) {
    Be32(png, static_cast<uint32_t>(data.size()));
    size_t start = png.size();
    png += type;
    png += data;
    Be32(png, Crc32(png, start));
}

}  // namespace

std::string MakeBannerPng(int index, int width, int height, uint32_t claimedWidth, uint32_t claimedHeight) {
    const uint8_t r = static_cast<uint8_t>(40 + (index * 67) % 200);
    const uint8_t g = static_cast<uint8_t>(40 + (index * 131) % 200);
    const uint8_t b = static_cast<uint8_t>(40 + (index * 29) % 200);
    std::string raw;
    raw.reserve(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)));
    for (int y = 0; y < height; ++y) {
        raw += '\0';  // filter: none
        for (int x = 0; x < width; ++x) {
            bool stripe = ((x + y) / 16) % 2 == 0;
            raw += static_cast<char>(stripe ? r : r / 2);
            raw += static_cast<char>(stripe ? g : g / 2);
            raw += static_cast<char>(stripe ? b : b / 2);
        }
    }
    std::string z = "\x78\x01";
    uint32_t a = 1, bsum = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        bsum = (bsum + a) % 65521;
    }
    for (size_t pos = 0; pos < raw.size() || pos == 0;) {
        size_t n = raw.size() - pos > 65535 ? 65535 : raw.size() - pos;
        bool last = pos + n >= raw.size();
        z += static_cast<char>(last ? 1 : 0);
        z += static_cast<char>(n & 0xFF);
        z += static_cast<char>(n >> 8);
        z += static_cast<char>(~n & 0xFF);
        z += static_cast<char>((~n >> 8) & 0xFF);
        z.append(raw, pos, n);
        pos += n;
        if (last) break;
    }
    Be32(z, (bsum << 16) | a);

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    Be32(ihdr, claimedWidth != 0 ? claimedWidth : static_cast<uint32_t>(width));
    Be32(ihdr, claimedHeight != 0 ? claimedHeight : static_cast<uint32_t>(height));
    ihdr += '\x08';  // bit depth
    ihdr += '\x02';  // colour type: RGB
    ihdr += std::string(3, '\0');
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", "");
    return png;
}

}  // namespace simsvc
