// The screenshot comparison: what it forgives and what it catches.
#include <gtest/gtest.h>

#include <functional>

#include "render/ImageCompare.h"

namespace {

using render::Surface;

constexpr int kWidth = 650, kHeight = 360;

// A window of the running view's size: grey background, an 80x30 "button" at
// (x, 200) and a dark 300x8 "text" stripe whose edge row carries an offset
// (antialiasing), plus a few isolated pixels turned (hinting).
Surface Picture(int buttonX, uint32_t buttonColour, int edgeOffset, int speckles) {
    // The pixels are written straight into the surface's memory, which Cairo requires to be
    // bracketed by a flush before and mark_dirty after.
    Surface s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight));
    cairo_surface_flush(s.get());
    auto* data = cairo_image_surface_get_data(s.get());
    const int stride = cairo_image_surface_get_stride(s.get());
    // The stride counts bytes, so the row offset is added to the byte pointer before the cast to
    // 32-bit pixels.
    auto put = [&](int x, int y, uint32_t argb) { reinterpret_cast<uint32_t*>(data + y * stride)[x] = argb; };
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) put(x, y, 0xFFE0E0E0);
    for (int y = 200; y < 230; ++y)
        for (int x = buttonX; x < buttonX + 80; ++x) put(x, y, buttonColour);
    for (int x = 120; x < 420; ++x) {
        for (int y = 10; y < 18; ++y) put(x, y, 0xFF202020);
        // An offset of 24 gives grey 0x98 and -30 gives 0x62. The sum has to stay within 0 to 255,
        // or it would spill into the neighbouring channel when shifted.
        const int edge = 0x80 + edgeOffset;  // the half-covered row under the stripe
        put(x, 18, 0xFF000000u | static_cast<uint32_t>(edge << 16 | edge << 8 | edge));
    }
    // Speckles sit in the row just above the stripe, three pixels apart so that no two touch; 30
    // of them end at x 212. Each differs from the background by 192 per channel.
    for (int i = 0; i < speckles; ++i) put(125 + i * 3, 9, 0xFF202020);
    cairo_surface_mark_dirty(s.get());
    return s;
}

// The number of changed pixels alone cannot separate these rows. The darker edge changes 300
// pixels by 30 each and must pass, while a button moved by 2 changes just 120 (two columns of 30
// rows on either side) and must fail. The nudged colour differs in blue alone, 0xC0 against 0xE8,
// which is 40.
TEST(ImageCompare, HintingNoisePassesAMovedControlOrAChangedColourFails) {
    const Surface reference = Picture(20, 0xFF2060C0, 0, 0);
    struct Row {
        const char* what;
        Surface rendered;
        bool matches;
    } rows[] = {
        {"identical", Picture(20, 0xFF2060C0, 0, 0), true},
        {"glyph edges a little lighter", Picture(20, 0xFF2060C0, 24, 0), true},
        {"glyph edges a little darker, a few pixels turned", Picture(20, 0xFF2060C0, -30, 30), true},
        {"button moved by 2 pixels", Picture(22, 0xFF2060C0, 0, 0), false},
        {"button colour changed", Picture(20, 0xFF20A040, 0, 0), false},
        {"button colour nudged beyond the tolerance", Picture(20, 0xFF2060E8, 0, 0), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const render::ImageComparison c = render::CompareImages(row.rendered.get(), reference.get());
        EXPECT_TRUE(c.sameSize);
        // Every pixel is counted, matching or not: 650 * 360 = 234000.
        EXPECT_EQ(c.total, kWidth * kHeight);
        EXPECT_EQ(c.matches, row.matches) << c.differing << " differing pixels, largest delta " << c.largestDelta;
    }
}

TEST(ImageCompare, ADifferentSizeNeverMatches) {
    const Surface reference = Picture(20, 0xFF2060C0, 0, 0);
    // One row shorter is enough to fail, whatever the pixels hold; this surface is left unpainted.
    Surface smaller(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight - 1));
    const render::ImageComparison c = render::CompareImages(smaller.get(), reference.get());
    EXPECT_FALSE(c.sameSize);
    EXPECT_FALSE(c.matches);
    // A difference image is still produced for unequal sizes, with the 360 rows of the reference
    // and not the 359 of the other surface.
    const Surface diff = render::DifferenceImage(smaller.get(), reference.get());
    EXPECT_EQ(cairo_image_surface_get_width(diff.get()), kWidth);
    EXPECT_EQ(cairo_image_surface_get_height(diff.get()), kHeight);
}

TEST(ImageCompare, DifferenceImageMarksExactlyTheDifferingPixels) {
    // The button covers x 20 to 99 here and 22 to 101 after the move, so columns 20, 21, 100 and
    // 101 differ and the overlap in between does not.
    const Surface reference = Picture(20, 0xFF2060C0, 0, 0);
    const Surface moved = Picture(22, 0xFF2060C0, 0, 0);
    const Surface diff = render::DifferenceImage(moved.get(), reference.get());
    auto red = [&](int x, int y) { return render::OffscreenRenderer::PixelAt(diff.get(), x, y) == 0xFFFF0000u; };
    EXPECT_TRUE(red(20, 210)) << "uncovered by the move";
    EXPECT_TRUE(red(101, 210)) << "covered by the move";
    EXPECT_FALSE(red(60, 210)) << "inside the button both times";
    EXPECT_FALSE(red(150, 14)) << "text unchanged";
}

TEST(ImageCompare, ReadsBackAWrittenPng) {
    const Surface picture = Picture(20, 0xFF2060C0, 0, 0);
    // The picture is opaque throughout, so its premultiplied colours equal the plain ones a PNG
    // stores and the round trip loses nothing to rounding.
    const std::string path = ::testing::TempDir() + "image_compare_roundtrip.png";
    ASSERT_TRUE(render::OffscreenRenderer::WritePng(picture.get(), path));
    const Surface back = render::ReadPng(path);
    ASSERT_NE(back, nullptr);
    // Zero limits replace the defaults used by the other tests, so a single changed pixel would
    // fail.
    const render::ImageComparison c = render::CompareImages(back.get(), picture.get(), {0, 0.0});
    EXPECT_TRUE(c.matches) << c.differing;
    // A file that cannot be read gives a null surface, which callers have to check for.
    EXPECT_EQ(render::ReadPng(::testing::TempDir() + "no_such_picture.png"), nullptr);
}

}  // namespace
