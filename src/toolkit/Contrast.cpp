/*
 * Measures contrast between colours and shifts a colour until it stands out enough from its
 * background. WithContrast picks a direction, and Reach searches the blends made by Mix, measuring
 * each with ContrastRatio.
 */
#include "toolkit/Contrast.h"

#include <algorithm>
#include <cmath>

namespace toolkit {
namespace {

double Channel(Color c, int shift) {
    // The sRGB curve is undone here, because luminance is a weighted sum of linear light.
    const double v = ((c >> shift) & 0xFF) / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

Color Mix(Color from, Color to, double t) {
    auto channel = [&](int shift) {
        const double a = (from >> shift) & 0xFF, b = (to >> shift) & 0xFF;
        return static_cast<Color>(std::lround(a + (b - a) * t)) << shift;
    };
    return 0xFF000000u | channel(16) | channel(8) | channel(0);
}

// The least step towards target that reaches ratio, or nothing.
bool Reach(Color color, Color target, Color background, double ratio, Color& out) {
    // If even the full target falls short, no blend is tried and out stays untouched.
    if (ContrastRatio(target, background) < ratio) return false;
    double lo = 0, hi = 1;
    // Sixteen halvings leave a step of 1/65536, finer than one channel level. hi always holds a
    // blend that passed, starting with the target itself.
    for (int i = 0; i < 16; ++i) {
        const double mid = (lo + hi) / 2;
        if (ContrastRatio(Mix(color, target, mid), background) >= ratio) hi = mid;
        else lo = mid;
    }
    out = Mix(color, target, hi);
    return true;
}

}  // namespace

double RelativeLuminance(Color c) { return 0.2126 * Channel(c, 16) + 0.7152 * Channel(c, 8) + 0.0722 * Channel(c, 0); }

double ContrastRatio(Color a, Color b) {
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    // The 0.05 keeps the divisor above zero: white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Color Over(Color color, Color background) {
    const double alpha = ((color >> 24) & 0xFF) / 255.0;
    // Black with alpha 0x80 over white gives 127 in each channel.
    return Mix(background | 0xFF000000u, color | 0xFF000000u, alpha);
}

Color WithContrast(Color color, Color background, double ratio) {
    color |= 0xFF000000u;
    if (ContrastRatio(color, background) >= ratio) return color;
    const bool darker = RelativeLuminance(color) <= RelativeLuminance(background);
    Color out = color;
    if (Reach(color, darker ? 0xFF000000u : 0xFFFFFFFFu, background, ratio, out)) return out;
    if (Reach(color, darker ? 0xFFFFFFFFu : 0xFF000000u, background, ratio, out)) return out;
    // Neither end reaches ratio, so the stronger one is taken; black and white are about equal at
    // a luminance of 0.18.
    return RelativeLuminance(background) > 0.18 ? 0xFF000000u : 0xFFFFFFFFu;
}

}  // namespace toolkit
