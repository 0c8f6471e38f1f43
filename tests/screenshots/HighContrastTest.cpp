// The views as a desktop that asks for high contrast gets them, measured
// from their pixels: every text reaches 4.5:1 against what lies behind it,
// and every control a user acts on stands out from its surroundings by as
// much.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ViewShooter.h"
#include "config/Languages.h"
#include "render/Contrast.h"
#include "toolkit/Contrast.h"

namespace {

using toolkit::Color;
using toolkit::Rect;

Rect Device(const Rect& r, double scale) {
    auto at = [&](int v) { return static_cast<int>(v * scale); };
    return {at(r.left), at(r.top), at(r.right), at(r.bottom)};
}

Color Pixel(cairo_surface_t* s, int x, int y) {
    return toolkit::Over(render::OffscreenRenderer::PixelAt(s, x, y), 0xFFFFFFFF);
}

bool Inside(cairo_surface_t* s, int x, int y) {
    return x >= 0 && y >= 0 && x < cairo_image_surface_get_width(s) && y < cairo_image_surface_get_height(s);
}

// The strongest contrast any pixel of r has against background.
double StrongestAgainst(cairo_surface_t* s, const Rect& r, Color background) {
    double best = 1;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (Inside(s, x, y)) best = std::max(best, toolkit::ContrastRatio(Pixel(s, x, y), background));
    return best;
}

// The commonest colour of the band of width w around r (pixels alike to
// the first four bits of each channel count as one).
Color Surroundings(cairo_surface_t* s, const Rect& r, int w) {
    std::map<Color, std::vector<Color>> bins;
    const Rect outer = r.Inflated({w, w, w, w});
    for (int y = outer.top; y < outer.bottom; ++y)
        for (int x = outer.left; x < outer.right; ++x)
            if (!r.Contains({x, y}) && Inside(s, x, y)) {
                const Color c = Pixel(s, x, y);
                bins[c & 0xF0F0F0].push_back(c);
            }
    if (bins.empty()) return 0xFFFFFFFF;
    const auto& most = std::max_element(bins.begin(), bins.end(), [](auto& a, auto& b) {
                           return a.second.size() < b.second.size();
                       })->second;
    uint64_t sum[3] = {0, 0, 0};
    for (Color c : most)
        for (int i = 0; i < 3; ++i) sum[i] += (c >> (16 - 8 * i)) & 0xFF;
    const uint64_t n = most.size();
    return 0xFF000000u | static_cast<Color>((sum[0] / n) << 16 | (sum[1] / n) << 8 | sum[2] / n);
}

struct Measured {
    std::string where;
    double ratio;
};

// Every part of a shot below the ratio text needs.
std::vector<Measured> Faults(const screenshots::Shot& shot) {
    std::vector<Measured> out;
    cairo_surface_t* s = shot.picture.get();
    for (const screenshots::Part& part : shot.parts) {
        const Rect box = Device(part.box, shot.scale);
        if (box.Empty()) continue;
        double ratio;
        if (part.text) {
            ratio = StrongestAgainst(s, box, render::DominantColor(s, box));
        } else {
            ratio = StrongestAgainst(s, box, Surroundings(s, box, static_cast<int>(3 * shot.scale)));
        }
        // A little below the aim allows for rounding in the measure.
        if (ratio < toolkit::kTextContrast - 0.05)
            out.push_back({shot.name + " " + part.name + (part.text ? " (text)" : " (control)"), ratio});
    }
    return out;
}

// A message box opens with its first button focused: its ring, just above
// the button, stands out from the box by 3:1 at least.
void ExpectVisibleRing(const screenshots::Shot& shot) {
    for (const screenshots::Part& part : shot.parts) {
        if (part.name != "btn_yes" || part.text) continue;
        const Rect b = Device(part.box, shot.scale);
        const int k = static_cast<int>(shot.scale);
        const Rect band{b.left + b.Width() / 4, b.top - 3 * k, b.right - b.Width() / 4, b.top - k};
        const Color box = render::DominantColor(shot.picture.get(), band.Offset(0, -4 * k));
        EXPECT_GE(StrongestAgainst(shot.picture.get(), band, box), 3.0) << shot.name << ": the focus ring";
    }
}

class HighContrast : public ::testing::TestWithParam<int> {};

TEST_P(HighContrast, EveryTextAndControlReachesTheRatio) {
    screenshots::ViewShooter shooter(OI_SKIN_DIR);
    shooter.SetHighContrast(true);
    int measured = 0;
    ASSERT_TRUE(shooter.Shoot(GetParam(), [&](screenshots::Shot shot) {
        measured += static_cast<int>(shot.parts.size());
        if (shot.name.rfind("messagebox", 0) == 0) ExpectVisibleRing(shot);
        for (const Measured& m : Faults(shot)) {
            char ratio[16];
            std::snprintf(ratio, sizeof ratio, "%.2f:1", m.ratio);
            ADD_FAILURE() << m.where << " measures " << ratio << ", below 4.5:1";
        }
    }));
    EXPECT_GT(measured, 10);
}

// The colours of the sample skin as they are, for comparison: the same
// measure finds what the desktop's setting is there to mend.
TEST(HighContrastOff, TheSkinsOwnColoursFallShort) {
    screenshots::ViewShooter shooter(OI_SKIN_DIR);
    std::vector<Measured> faults;
    ASSERT_TRUE(shooter.Shoot(LANG_ENGLISH, [&](screenshots::Shot shot) {
        for (const Measured& m : Faults(shot)) faults.push_back(m);
    }));
    auto named = [&](const std::string& where) {
        return std::any_of(faults.begin(), faults.end(), [&](const Measured& m) { return m.where == where; });
    };
    EXPECT_TRUE(named("welcome_en install_btn (text)"));
    EXPECT_TRUE(named("welcome_en install_btn (control)"));
    EXPECT_TRUE(named("welcome_en install_setting (text)"));
    EXPECT_TRUE(named("welcome_en license_link#0 (text)"));
    std::printf("%zu parts below 4.5:1 in the English views\n", faults.size());
}

std::string Name(const ::testing::TestParamInfo<int>& info) {
    std::string code = FuntionImpl::LanguageCodeOf(info.param);
    for (char& c : code)
        if (c == '-') c = '_';
    return code;
}

INSTANTIATE_TEST_SUITE_P(Languages, HighContrast,
                         ::testing::Values(LANG_ENGLISH, LANG_ARABIC, LANG_JAPANESE, LANG_HINDI), Name);

}  // namespace
