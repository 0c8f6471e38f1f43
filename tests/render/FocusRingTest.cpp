// The keyboard's focus ring: outside the control and its text, around the
// link alone for a focused link, following the control's rounding, never
// over a glyph. And the double-density images at scale 2.
#include <gtest/gtest.h>

#include <cairo.h>
#include <cstdlib>
#include <string>
#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "RenderFixture.h"
#include "render/Contrast.h"
#include "toolkit/TextMeasurer.h"
#include "toolkit/Contrast.h"

namespace render_test {
namespace {

using render::OffscreenRenderer;
using toolkit::Color;
using toolkit::Rect;

struct Ring {
    int pixels = 0;   // what the focus changed
    int overInk = 0;  // of those, where a glyph or a line was
    Rect bounds;
};

// The pixels the focus changed, and how many of them lay on something
// drawn: not the plain colour most of the ring lies on.
// Pixels inside keep (a focused link's own words, which change colour) are
// not the ring's.
Ring Compare(cairo_surface_t* before, cairo_surface_t* after, const std::vector<Rect>& keep = {}) {
    Ring ring;
    std::vector<std::pair<int, int>> changed;
    std::map<Color, int> under;
    const int w = cairo_image_surface_get_width(before), h = cairo_image_surface_get_height(before);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Color b = OffscreenRenderer::PixelAt(before, x, y), a = OffscreenRenderer::PixelAt(after, x, y);
            if (Near(a, b, 8)) continue;
            if (std::any_of(keep.begin(), keep.end(), [&](const Rect& r) { return r.Contains({x, y}); })) continue;
            changed.emplace_back(x, y);
            ++under[toolkit::Over(b, 0xFFFFFFFF) & 0xFFF8F8F8];
            ring.bounds = ring.bounds.Union({x, y, x + 1, y + 1});
        }
    }
    ring.pixels = static_cast<int>(changed.size());
    if (under.empty()) return ring;
    const Color plain =
        std::max_element(under.begin(), under.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    for (auto [x, y] : changed) {
        const Color b = toolkit::Over(OffscreenRenderer::PixelAt(before, x, y), 0xFFFFFFFF);
        if (toolkit::ContrastRatio(b, plain) > 1.3) ++ring.overInk;
    }
    return ring;
}

class FocusRing : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = f_.Open("InstallMainWnd.xml", 371);
        ASSERT_NE(window_, nullptr);
        const auto texts = f_.Texts("language_english.xml", "install_page");
        window_->SetText("license_link", texts.at("license_link"));
        window_->SetText("text_fail_advice", texts.at("text_fail_advice"));
        window_->EnsureLayout();
    }
    // Tab until the stop; false when it is not one.
    bool TabTo(const std::string& name, int link) {
        for (int i = 0; i < 20; ++i) {
            window_->KeyPress(toolkit::Key::Tab);
            if (window_->FocusedControl() != nullptr && window_->FocusedControl()->Name() == name &&
                window_->FocusedLink() == link)
                return true;
        }
        return false;
    }

    RenderFixture f_;
    std::unique_ptr<toolkit::HeadlessWindow> window_;
};

TEST_F(FocusRing, LiesOutsideTheTextAndNeverOnAGlyph) {
    struct Row {
        const char* what;
        std::function<void(toolkit::HeadlessWindow&)> view;
        const char* control;
        int link;
    } rows[] = {
        {"the settings option's text", [](toolkit::HeadlessWindow&) {}, "install_setting", -1},
        {"the first link of the licence line", [](toolkit::HeadlessWindow&) {}, "license_link", 0},
        {"the second link", [](toolkit::HeadlessWindow&) {}, "license_link", 1},
        {"the failure view's link over two lines",
         [](toolkit::HeadlessWindow& w) {
             w.SelectPage("page_layout", 1);
             w.SetVisible("layout_install_ok", false);
             w.SetVisible("layout_install_fail", true);
         },
         "text_fail_advice", 0},
        {"the pill-shaped button", [](toolkit::HeadlessWindow&) {}, "install_btn", -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        SetUp();
        row.view(*window_);
        window_->EnsureLayout();
        render::Surface before = f_.Render(*window_);
        ASSERT_TRUE(TabTo(row.control, row.link));
        render::Surface after = f_.Render(*window_);
        const Rect control = window_->Find(row.control)->Rectangle();
        std::vector<Rect> words;
        if (row.link >= 0) {
            words = window_->Measurer()->LinkBoxes(*window_->Find(row.control), row.link);
            EXPECT_EQ(words.size(), row.control == std::string("text_fail_advice") ? 2u : 1u) << "lines of the link";
        }
        const Ring ring = Compare(before.get(), after.get(), words);
        EXPECT_GT(ring.pixels, 20);
        EXPECT_EQ(ring.overInk, 0) << "the ring crosses what was drawn";
        if (std::getenv("OI_DUMP"))
            OffscreenRenderer::WritePng(after.get(), std::string("/tmp/ring_") + row.control + ".png");
        if (row.link >= 0) {
            // Around the link, not the sentence.
            EXPECT_LT(ring.bounds.Width(), control.Width() * 3 / 4);
        } else {
            // Outside the control, all round it.
            EXPECT_LT(ring.bounds.left, control.left);
            EXPECT_LT(ring.bounds.top, control.top);
            EXPECT_GT(ring.bounds.right, control.right);
            EXPECT_GT(ring.bounds.bottom, control.bottom);
        }
    }
}

TEST_F(FocusRing, FollowsTheButtonsRoundingAndIsCentred) {
    window_->EnsureLayout();
    render::Surface before = f_.Render(*window_);
    ASSERT_TRUE(TabTo("install_btn", -1));
    render::Surface after = f_.Render(*window_);
    const Rect b = window_->Find("install_btn")->Rectangle();
    const Ring ring = Compare(before.get(), after.get());
    // As far out on every side.
    EXPECT_EQ(b.left - ring.bounds.left, ring.bounds.right - b.right);
    EXPECT_EQ(b.top - ring.bounds.top, ring.bounds.bottom - b.bottom);
    // Rounded: the corners of its bounds stay untouched.
    for (auto [x, y] :
         {std::pair{ring.bounds.left, ring.bounds.top}, {ring.bounds.right - 1, ring.bounds.bottom - 1}}) {
        EXPECT_TRUE(
            Near(OffscreenRenderer::PixelAt(after.get(), x, y), OffscreenRenderer::PixelAt(before.get(), x, y), 8));
    }
}

TEST(HighDensity, ImagesAtScaleTwoComeFromTheirDoubleImage) {
    RenderFixture f;
    auto window = f.Open("InstallMainWnd.xml", 371);
    ASSERT_NE(window, nullptr);
    window->EnsureLayout();
    const Rect logo = window->Find("logo_image")->Rectangle();
    // A pixel where the drawn double image differs from the plain one scaled up.
    int px = -1, py = -1;
    for (int y = 0; y < 160 && px < 0; ++y)
        for (int x = 0; x < 160 && px < 0; ++x) {
            const Color sharp = ImagePixel(f.system_.Images(), "skin\\logo@2x.png", x, y);
            const Color plain = ImagePixel(f.system_.Images(), "skin\\logo.png", x / 2, y / 2);
            if (Channel(sharp, 24) == 255 && Channel(plain, 24) == 255 && !Near(sharp, plain, 60)) px = x, py = y;
        }
    ASSERT_GE(px, 0);
    render::Surface twice = f.Render(*window, 2.0);
    const Color drawn = OffscreenRenderer::PixelAt(twice.get(), logo.left * 2 + px, logo.top * 2 + py);
    EXPECT_TRUE(Near(drawn, ImagePixel(f.system_.Images(), "skin\\logo@2x.png", px, py), 4)) << std::hex << drawn;
    // At scale 1 the plain image stays.
    render::Surface once = f.Render(*window, 1.0);
    EXPECT_TRUE(Near(OffscreenRenderer::PixelAt(once.get(), logo.left + 10, logo.top + 40),
                     ImagePixel(f.system_.Images(), "skin\\logo.png", 10, 40), 4));
}

}  // namespace
}  // namespace render_test
