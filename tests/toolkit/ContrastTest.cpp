/*
 * Checks the contrast arithmetic against known colour pairs, then checks that WithContrast moves a
 * colour far enough to be readable on its background while leaving one that already is untouched.
 */
#include <gtest/gtest.h>

#include "toolkit/Contrast.h"

namespace {

using toolkit::Color;

TEST(Contrast, RatiosAsTheGuidelinesMeasureThem) {
    struct Row {
        Color a, b;
        double ratio;
    } rows[] = {
        {0xFF000000, 0xFFFFFFFF, 21.0},  {0xFFFFFFFF, 0xFFFFFFFF, 1.0},  {0xFFFFFFFF, 0xFF8BD06B, 1.85},
        {0xFF333333, 0xFFFFFFFF, 12.63}, {0xFF767676, 0xFFFFFFFF, 4.54}, {0xFFFF612E, 0xFFFFFFFF, 3.0},
    };
    for (const auto& row : rows) {
        EXPECT_NEAR(toolkit::ContrastRatio(row.a, row.b), row.ratio, 0.01) << std::hex << row.a << " on " << row.b;
        // Swapping the colours must not change the ratio, because the lighter one always goes on
        // top of the fraction: (1.0 + 0.05) / (0.0 + 0.05) = 21 for white and black.
        EXPECT_NEAR(toolkit::ContrastRatio(row.b, row.a), row.ratio, 0.01);
    }
    // Alpha 0x80 is 128/255, about 0.502, so red becomes 139 * 0.502 + 255 * 0.498, about 197 or
    // 0xC5.
    EXPECT_EQ(toolkit::Over(0x808BD06B, 0xFFFFFFFF), 0xFFC5E7B5u);
}

TEST(Contrast, ColoursAreMovedAlongTheirHueToTheRatio) {
    struct Row {
        const char* what;
        Color color, background;
    } rows[] = {
        {"green text on white goes darker", 0xFF8BD06B, 0xFFFFFFFF},
        {"white text on green cannot get lighter: it goes dark", 0xFFFFFFFF, 0xFF8BD06B},
        {"grey on near-white", 0xFFAAAAAA, 0xFFF7F7F7},
        {"light text on black goes lighter", 0xFF444444, 0xFF000000},
        {"already readable stays", 0xFF333333, 0xFFFFFFFF},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // White on this green starts at 1.85 with no lighter colour left, whereas black would
        // reach 21 / 1.85, about 11.35.
        const Color out = toolkit::WithContrast(row.color, row.background, toolkit::kAimedContrast);
        EXPECT_GE(toolkit::ContrastRatio(out, row.background), toolkit::kAimedContrast - 0.01);
        if (toolkit::ContrastRatio(row.color, row.background) >= toolkit::kAimedContrast) {
            EXPECT_EQ(out, row.color);
        }
    }
    // Darker, yet still green.
    const Color green = toolkit::WithContrast(0xFF8BD06B, 0xFFFFFFFF, toolkit::kAimedContrast);
    // Green must still exceed red here and blue below, as in the input, where 0xD0 is above 0x8B
    // and 0x6B.
    EXPECT_GT((green >> 8) & 0xFF, (green >> 16) & 0xFF);
    EXPECT_GT((green >> 8) & 0xFF, green & 0xFF);
}

}  // namespace
