/*
 * Builds good and damaged pictures and checks which of them ImageCache accepts, decodes and keeps.
 * The helpers make PNGs in memory and rewrite the size fields of PNG and JPEG headers, so that
 * pixel limits can be tested with small files. The tests then follow two routes with different
 * rules: IsReadableImage judges a file on disk and logs why it refuses one, while Get finds a
 * picture in a skin package or at an absolute path and remembers it. The shipped skin and the test
 * data supply the real pictures.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <zlib.h>

#include "SkinFixtures.h"
#include "support/LogCapture.h"
#include "toolkit/DirectorySkinPackage.h"
#include "toolkit/ImageCache.h"
#include "toolkit/ZipSkinPackage.h"

namespace toolkit {
namespace {

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A PNG of one colour made by gdk-pixbuf, at a zlib compression level.
std::string MakePng(int width, int height, int compression = 6) {
    GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    gdk_pixbuf_fill(picture, 0x3366ccffu);
    gchar* buffer = nullptr;
    gsize size = 0;
    // Held in a named string because the save call below receives only its character pointer.
    const std::string level = std::to_string(compression);
    // The option names and values form one list that must end with a null pointer.
    const gboolean saved =
        gdk_pixbuf_save_to_buffer(picture, &buffer, &size, "png", nullptr, "compression", level.c_str(), nullptr);
    g_object_unref(picture);
    // A failed save gives an empty string. The buffer then stays null, which g_free accepts.
    std::string bytes = saved ? std::string(buffer, size) : std::string();
    g_free(buffer);
    return bytes;
}

// Overwrites four bytes with the most significant first, so 2048 (0x00000800) becomes 00 00 08 00.
// There is no bounds check: the caller must make sure that at + 4 lies within the string.
void PutBe32(std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

// The PNG with a header that claims width x height, its checksum fixed so
// the decoder reads on.
std::string ClaimPngSize(std::string png, uint32_t width, uint32_t height) {
    constexpr size_t kIhdrType = 12, kIhdrData = 16, kIhdrCrc = 29;  // after the 8-byte signature and the length
    PutBe32(png, kIhdrData, width);
    PutBe32(png, kIhdrData + 4, height);
    const auto* chunk = reinterpret_cast<const Bytef*>(png.data() + kIhdrType);
    // The checksum covers the 4 type bytes and the 13 data bytes, offsets 12 to 28, so its own
    // field starts at 29. It has to be computed after both sizes are written, or it would describe
    // the old header.
    PutBe32(png, kIhdrCrc, static_cast<uint32_t>(crc32(0, chunk, 4 + 13)));
    return png;
}

// The JPEG with a frame header (SOF0..SOF2) that claims width x height.
std::string ClaimJpegSize(std::string jpeg, uint16_t width, uint16_t height) {
    // Starts after the two-byte start marker and tries each offset in turn instead of hopping by
    // segment lengths. The bound keeps the last byte written, i + 8, inside the string.
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        const auto marker = static_cast<unsigned char>(jpeg[i + 1]);
        if (static_cast<unsigned char>(jpeg[i]) != 0xFF || marker < 0xC0 || marker > 0xC2) continue;
        // After the marker come two length bytes and one precision byte, so the height sits at i +
        // 5 and the width at i + 7, high byte first. 60000 is 0xEA60 and is stored as EA 60.
        jpeg[i + 5] = static_cast<char>(height >> 8);
        jpeg[i + 6] = static_cast<char>(height & 0xFF);
        jpeg[i + 7] = static_cast<char>(width >> 8);
        jpeg[i + 8] = static_cast<char>(width & 0xFF);
        return jpeg;
    }
    // No frame header was found. The empty result lets the caller tell this from a patched
    // picture.
    return {};
}

// Files on disk are downloaded banners: PNG or JPEG by their first bytes,
// within the file and pixel limits, never through a link.
TEST(ImageCache, ReadableImagesOnDisk) {
    toolkit_test::TempDir tmp;
    const std::string png = ReadFile(toolkit_test::ShippedSkinDir() / "skin/logo.png");
    const std::string jpeg = ReadFile(toolkit_test::TestDataDir() / "sample.jpg");
    // The first third still begins with the PNG signature, so this file gets past the format check
    // and fails only when it is decoded.
    tmp.Write("truncated.png", png.substr(0, png.size() / 3));
    tmp.Write("empty.png", "");
    tmp.Write("photo.png", jpeg);  // the bytes decide, not the name
    tmp.Write("banner.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="480" height="160">)"
                            R"(<rect width="480" height="160" fill="#36c"/></svg>)");
    // 1400 x 1100 stored without compression: about 4.6 MB, few pixels.
    const std::string heavy = MakePng(1400, 1100, 0);
    // Guards the fixture: 1400 x 1100 x 3 is 4,620,000 bytes of pixels, above the limit of
    // 4,194,304, while the 1,540,000 pixels are well below theirs. Only the size rule can refuse
    // this file.
    ASSERT_GT(static_cast<int64_t>(heavy.size()), ImageCache::kMaxFileBytes);
    tmp.Write("heavy.png", heavy);
    tmp.Write("at-the-limit.png", MakePng(2048, 2048));
    // Pins the limit so that the two pictures around it stay exact: 2048 x 2048 is 4,194,304
    // pixels and still allowed, and one more row makes 4,196,352.
    ASSERT_EQ(2048 * 2048, ImageCache::kMaxFilePixels);
    tmp.Write("past-the-limit.png", MakePng(2048, 2049));  // a few kB
    tmp.Write("claims-huge.png", ClaimPngSize(MakePng(48, 16), 100000, 100000));
    // 60000 x 60000 is 3,600,000,000, which does not fit a signed 32-bit integer. A product
    // computed in that type could turn negative and slip under the limit.
    const std::string claimedJpeg = ClaimJpegSize(jpeg, 60000, 60000);
    ASSERT_FALSE(claimedJpeg.empty());
    tmp.Write("claims-huge.jpg", claimedJpeg);
    // The target is the same logo that the first row accepts, so the link itself is the only
    // ground for refusal.
    std::filesystem::create_symlink(toolkit_test::ShippedSkinDir() / "skin/logo.png", tmp.Path() / "link.png");
    struct Row {
        const char* what;
        std::string path;
        bool readable;
        std::string why;  // what the refusal's log line says after the path; empty: no line
    } rows[] = {
        {"png", (toolkit_test::ShippedSkinDir() / "skin/logo.png").string(), true, ""},
        {"jpeg", (toolkit_test::TestDataDir() / "sample.jpg").string(), true, ""},
        {"jpeg named .png", (tmp.Path() / "photo.png").string(), true, ""},
        {"png at the pixel limit", (tmp.Path() / "at-the-limit.png").string(), true, ""},
        {"gif", (toolkit_test::TestDataDir() / "sample.gif").string(), false, ", neither PNG nor JPEG"},
        {"bmp", (toolkit_test::ShippedSkinDir() / "scrollbar.bmp").string(), false, ", neither PNG nor JPEG"},
        {"svg text", (tmp.Path() / "banner.svg").string(), false, ", neither PNG nor JPEG"},
        {"text named .png", (toolkit_test::TestDataDir() / "not_an_image.png").string(), false,
         ", neither PNG nor JPEG"},
        {"png file above the size limit", (tmp.Path() / "heavy.png").string(), false,
         ", " + std::to_string(heavy.size()) + " bytes, more than 4194304"},
        {"png one row past the pixel limit", (tmp.Path() / "past-the-limit.png").string(), false,
         ", 2048 x 2049 pixels, more than 4194304"},
        {"png header claiming 100000 x 100000", (tmp.Path() / "claims-huge.png").string(), false,
         ", 100000 x 100000 pixels, more than 4194304"},
        {"jpeg header claiming 60000 x 60000", (tmp.Path() / "claims-huge.jpg").string(), false,
         ", 60000 x 60000 pixels, more than 4194304"},
        {"link to a png", (tmp.Path() / "link.png").string(), false, ", a symbolic link"},
        {"truncated png", (tmp.Path() / "truncated.png").string(), false, ", not a readable png"},
        {"empty file", (tmp.Path() / "empty.png").string(), false, ", neither PNG nor JPEG"},
        {"missing file", (tmp.Path() / "nothing.png").string(), false, ""},
        {"a folder", tmp.Path().string(), false, ", not a regular file"},
        {"empty path", "", false, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A new capture for each row keeps the refusals of earlier rows out of the counts.
        support::LogCapture log;
        EXPECT_EQ(ImageCache::IsReadableImage(row.path), row.readable);
        if (!row.why.empty()) {
            // The path is part of the text searched for, and the count must be exactly one, so a
            // refusal that is logged twice fails as well.
            EXPECT_EQ(log.CountContaining(" Image refused: " + row.path + row.why), 1u) << row.why;
        }
        if (row.readable) {
            EXPECT_EQ(log.CountContaining(" Image refused: "), 0u);
        }
    }
}

TEST(ImageCache, LoadsFromThePackageAndCaches) {
    auto package = ZipSkinPackage::OpenCopy(toolkit_test::MakeZip({
        {"skin/logo.png", ReadFile(toolkit_test::ShippedSkinDir() / "skin/logo.png")},
        {"skin/photo.jpg", ReadFile(toolkit_test::TestDataDir() / "sample.jpg")},
        {"skin/anim.gif", ReadFile(toolkit_test::TestDataDir() / "sample.gif")},
        {"skin/bad.png", "not a picture"},
    }));
    ASSERT_NE(package, nullptr);
    // The cache is given a plain pointer to the package. The package is declared first and
    // therefore outlives it.
    ImageCache cache(package.get());

    auto logo = cache.Get("skin\\logo.png");
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->Width(), 80);
    EXPECT_EQ(logo->Height(), 80);
    EXPECT_TRUE(logo->HasAlpha());
    EXPECT_EQ(cache.Get("skin/logo.png"), logo);  // one entry for both spellings

    auto jpeg = cache.Get("skin/photo.jpg");
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->Width(), 24);
    EXPECT_EQ(jpeg->Height(), 16);
    // A GIF inside the package is decoded, although IsReadableImage refuses the same sample as a
    // file on disk.
    auto gif = cache.Get("skin/anim.gif");
    ASSERT_NE(gif, nullptr);
    EXPECT_EQ(gif->Width(), 12);

    EXPECT_EQ(cache.Get("skin/bad.png"), nullptr);
    EXPECT_EQ(cache.Get("skin/none.png"), nullptr);
    EXPECT_EQ(cache.Get(""), nullptr);
    // Only the logo, the photo and the GIF count. The three failed lookups above leave no entry
    // behind.
    EXPECT_EQ(cache.Size(), 3u);
    cache.Forget("skin\\photo.jpg");  // by any spelling of its name
    EXPECT_EQ(cache.Size(), 2u);
    EXPECT_NE(cache.Get("skin/photo.jpg"), jpeg) << "decoded anew";
    EXPECT_EQ(cache.Get("skin/logo.png"), logo) << "the others stay";
    cache.Clear();
    EXPECT_EQ(cache.Size(), 0u);
}

TEST(ImageCache, FilesByAbsolutePathAppearWhenWritten) {
    toolkit_test::TempDir tmp;
    ImageCache cache(nullptr);
    std::string path = (tmp.Path() / "banner1.png").string();
    // This miss must not be remembered, because the same path has to give the banner once the file
    // has been written.
    EXPECT_EQ(cache.Get(path), nullptr);  // not downloaded yet
    tmp.Write("banner1.png", ReadFile(toolkit_test::ShippedSkinDir() / "skin/anima/1.png"));
    auto banner = cache.Get(path);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->Width(), 650);
    EXPECT_EQ(cache.Get("skin/logo.png"), nullptr);  // no package
}

TEST(ImageCache, MaskColourBecomesTransparent) {
    DirectorySkinPackage package(toolkit_test::ShippedSkinDir());
    ImageCache cache(&package);
    auto plain = cache.Get("scrollbar.bmp");
    auto masked = cache.Get("scrollbar.bmp", 0xFFFF00FFu);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(masked, nullptr);
    // The mask colour is part of what identifies an entry. If the name alone did, the second Get
    // would return the unmasked picture.
    EXPECT_NE(plain, masked);
    EXPECT_FALSE(plain->HasAlpha());
    // Has to hold before the pixel is read: with alpha a pixel takes four bytes and byte 3 is its
    // alpha, but without alpha byte 3 would already belong to the next pixel.
    ASSERT_TRUE(masked->HasAlpha());
    // The corner pixel of the first cell is mask colour.
    const guchar* pixels = gdk_pixbuf_read_pixels(masked->Pixbuf());
    EXPECT_EQ(pixels[3], 0);
}

TEST(ImageCache, DecodesBytes) {
    EXPECT_NE(ImageCache::Decode(ReadFile(toolkit_test::TestDataDir() / "sample.gif")), nullptr);
    EXPECT_EQ(ImageCache::Decode(""), nullptr);
    // The text starts with a valid GIF signature, so the decoder has to notice that the rest is
    // missing.
    EXPECT_EQ(ImageCache::Decode("GIF89a broken"), nullptr);
}

}  // namespace
}  // namespace toolkit
