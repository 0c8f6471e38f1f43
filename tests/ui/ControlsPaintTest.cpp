// The custom controls' pixels, rendered offscreen by the painter the screen
// uses, on the real main window.
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "render/OffscreenRenderer.h"
#include "toolkit/Button.h"
#include "toolkit/Container.h"
#include "ui/CustomControls.h"

using uitest::UiFixture;

namespace {

// Alpha is in the top byte, then red 0x8B, green 0xD0 and blue 0x6B. Green is the largest of the
// three colours, which the "greenish" check below depends on.
constexpr toolkit::Color kTheme = 0xFF8BD06B;

int Channel(toolkit::Color c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// Compares all four channels, alpha included, and accepts a difference equal to the tolerance.
// With 40, a green of 0xD0 (208) matches anything from 168 to 248, which leaves room for smoothed
// edges.
bool Near(toolkit::Color a, toolkit::Color b, int tol) {
    for (int shift : {0, 8, 16, 24})
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > tol) return false;
    return true;
}

class ControlsPaint : public ::testing::Test {
protected:
    // The window has to be open first, as the renderer takes its images from ui.system. Sharing
    // the renderer's text measurer makes the layout use the same text sizes as the drawing.
    void SetUp() override {
        ui.Open();
        renderer = std::make_unique<render::OffscreenRenderer>(ui.system->Images());
        ui.Window().SetTextMeasurer(&renderer->Measurer());
    }
    // Renders the whole window on each call, so the colour reflects the state at that moment and
    // not an earlier picture.
    toolkit::Color Pixel(int x, int y) {
        auto surface = renderer->Render(ui.Window());
        return render::OffscreenRenderer::PixelAt(surface.get(), x, y);
    }
    toolkit::Rect RectOf(const std::string& name) {
        renderer->Render(ui.Window());  // lays the window out
        return ui.Window().Find(name)->Rectangle();
    }
    // Sets both result layouts each time, so a test can switch from success to failure without the
    // first icon staying visible.
    void ShowResult(bool failed) {
        auto& w = ui.Window();
        w.SelectPage("main_tablayout", 0);
        w.SelectPage("page_layout", 1);
        w.SetVisible("layout_install_ok", !failed);
        w.SetVisible("layout_install_fail", failed);
    }

    UiFixture ui;
    std::unique_ptr<render::OffscreenRenderer> renderer;
};

TEST_F(ControlsPaint, TickAndCrossAreDrawnInTheThemeColour) {
    ShowResult(false);
    const toolkit::Rect tick = RectOf("logo_install_ok");
    // The offsets below are in pixels of an icon 80 wide, so another width would make them hit the
    // wrong spots.
    ASSERT_EQ(tick.Width(), 80);
    // The tick's corner, and a point of the disc away from both strokes.
    EXPECT_TRUE(Near(Pixel(tick.left + 38, tick.bottom - 28), kTheme, 40));
    EXPECT_FALSE(Near(Pixel(tick.left + 40, tick.top + 15), kTheme, 40));

    ShowResult(true);
    const toolkit::Rect cross = RectOf("logo_install_fail");
    EXPECT_TRUE(Near(Pixel(cross.left + 40, cross.top + 40), kTheme, 40)) << "where the strokes cross";
    // Same column as the centre but 12 pixels higher, which falls into the gap between the two
    // upper arms.
    EXPECT_FALSE(Near(Pixel(cross.left + 40, cross.top + 28), kTheme, 40)) << "between the arms";
}

TEST_F(ControlsPaint, DotsAreNarrowUnlessSelected) {
    ui.Window().SelectPage("main_tablayout", 1);
    auto* dots = ui.Window().Find("hor_option")->AsContainer();
    ASSERT_EQ(dots->ChildCount(), 3);
    // Called only for the layout it causes; the dots' rectangles are read after it.
    RectOf("hor_option");
    const toolkit::Rect first = dots->ChildAt(0)->Rectangle();
    const toolkit::Rect second = dots->ChildAt(1)->Rectangle();
    ASSERT_EQ(first.Width(), 16);
    const int y = first.top + first.Height() / 2;
    // Selected: the full 16 pixels in the theme colour.
    EXPECT_TRUE(Near(Pixel(first.left + 1, y), kTheme, 30));
    EXPECT_TRUE(Near(Pixel(first.right - 2, y), kTheme, 30));
    // Not selected: 6 pixels in the middle, nothing at the edges.
    const toolkit::Color edge = Pixel(second.left + 1, y), middle = Pixel(second.left + 8, y);
    // A 6-pixel dot centred in 16 covers offsets 5 to 10, so offset 8 hits it and offset 1 misses
    // it.
    EXPECT_FALSE(Near(edge, kTheme, 60)) << "the edge shows what is behind";
    EXPECT_FALSE(Near(middle, edge, 10)) << "the half-transparent dot in the middle";
    // The dot is blended with what lies behind it, so its exact colour is not fixed and only green
    // against red is compared.
    EXPECT_GT(Channel(middle, 8), Channel(middle, 16)) << "greenish";
}

TEST_F(ControlsPaint, SheenSweepsAfterTicks) {
    auto& w = ui.Window();
    w.SelectPage("main_tablayout", 1);
    auto* bar = dynamic_cast<ui::CProgressExUI*>(w.Find("install_progress"));
    bar->SetValue(50);
    renderer->Render(w);  // the first paint finds the image and starts the sweep
    EXPECT_TRUE(w.IsTimerRunning(ui::CProgressExUI::kSheenTimer, bar));
    // Read after the first paint, so the check below measures the distance travelled and not the
    // place where the sweep begins.
    const int start = bar->Sheen().left;
    // The sheen ticks every 100 ms, so this is three ticks.
    ui.Advance(300);
    renderer->Render(w);
    EXPECT_EQ(bar->Sheen().left, start + 30) << "three ticks of 10 pixels at 50 %";
    bar->SetValue(100);
    renderer->Render(w);
    EXPECT_FALSE(w.IsTimerRunning(ui::CProgressExUI::kSheenTimer, bar)) << "no sheen on a full bar";
}

}  // namespace
