#include <gtest/gtest.h>

#include <cairo.h>
#include <functional>

#include "RenderFixture.h"

namespace render_test {
namespace {

using render::OffscreenRenderer;
using toolkit::Color;
using toolkit::Point;

constexpr Color kTheme = 0xFF8BD06B;

// The whole window is rendered for one pixel, so the result reflects the state at the time of the
// call; the surface is released on return.
Color PixelOf(RenderFixture& f, toolkit::WindowBase& window, Point p) {
    render::Surface s = f.Render(window);
    return OffscreenRenderer::PixelAt(s.get(), p.x, p.y);
}

TEST(OffscreenRender, MessageBoxHasTransparentCornersAndNineGridEdges) {
    RenderFixture f;
    auto box = f.Open("MessageBox.xml", 300);  // taller than its image: the nine-grid stretches
    ASSERT_NE(box, nullptr);
    render::Surface s = f.Render(*box);
    ASSERT_EQ(cairo_image_surface_get_height(s.get()), 300);
    for (Point corner : {Point{0, 0}, Point{447, 0}, Point{0, 299}, Point{447, 299}}) {
        SCOPED_TRACE(std::to_string(corner.x) + "," + std::to_string(corner.y));
        EXPECT_EQ(Channel(OffscreenRenderer::PixelAt(s.get(), corner.x, corner.y), 24), 0);
    }
    EXPECT_EQ(Channel(OffscreenRenderer::PixelAt(s.get(), 224, 150), 24), 255);
    // The window is 116 rows taller than the image, and the bottom band keeps its height, so
    // output row y there comes from source row y - 116: 295 from 179, 230 from 114. The band
    // starts at output row 210. The left-edge row compares different heights within the stretched
    // part, so it expects column 2 to look alike at both.
    const std::string image = "skin\\bg_message.png";  // 448 x 184, corners 10,10,10,90
    struct Row {
        const char* what;
        Point out, src;
    } rows[] = {
        {"top-left corner keeps its pixels", {6, 4}, {6, 4}},
        {"bottom-left corner", {6, 295}, {6, 179}},
        {"bottom-right corner", {441, 295}, {441, 179}},
        {"bottom band (90 high) is not stretched", {224, 230}, {224, 114}},
        {"left edge stretched along its length only", {2, 150}, {2, 60}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Color want = ImagePixel(f.system_.Images(), image, row.src.x, row.src.y);
        EXPECT_TRUE(Near(OffscreenRenderer::PixelAt(s.get(), row.out.x, row.out.y), want, 3))
            << std::hex << OffscreenRenderer::PixelAt(s.get(), row.out.x, row.out.y) << " vs " << want;
    }
}

TEST(OffscreenRender, ButtonStatesAfterInjectedInput) {
    RenderFixture f;
    auto window = f.Open("InstallMainWnd.xml", 371);
    ASSERT_NE(window, nullptr);
    window->EnsureLayout();
    const toolkit::Rect install = window->Find("install_btn")->Rectangle();
    const toolkit::Rect close = window->Find("closebtn")->Rectangle();
    const Point installProbe{install.left + 15, (install.top + install.bottom) / 2};
    const Point installCentre{(install.left + install.right) / 2, installProbe.y};
    const Point closeCentre{(close.left + close.right) / 2, (close.top + close.bottom) / 2};

    // An offset inside the close button's 20-pixel cells where normal, hot
    // and pushed differ.
    const std::string strip = "skin\\button_close.png";
    Point cell{-1, -1};
    for (int y = 0; y < 20 && cell.x < 0; ++y) {
        for (int x = 0; x < 20 && cell.x < 0; ++x) {
            Color n = ImagePixel(f.system_.Images(), strip, x, y), h = ImagePixel(f.system_.Images(), strip, 20 + x, y),
                  p = ImagePixel(f.system_.Images(), strip, 40 + x, y);
            if (!Near(n, h, 20) && !Near(h, p, 20) && !Near(n, p, 20)) cell = {x, y};
        }
    }
    ASSERT_GE(cell.x, 0);
    const Point closeProbe{close.left + cell.x, close.top + cell.y};

    window->SetVisible("install_btn", false);
    window->SetVisible("closebtn", false);
    render::Surface bare = f.Render(*window);
    const Color underInstall = OffscreenRenderer::PixelAt(bare.get(), installProbe.x, installProbe.y);
    const Color underClose = OffscreenRenderer::PixelAt(bare.get(), closeProbe.x, closeProbe.y);
    // The focus ring lies outside the button: two pixels wide, one clear.
    const Point ringProbe{installCentre.x, install.top - 2}, clearProbe{installCentre.x, install.top - 1};
    const Color aboveInstall = OffscreenRenderer::PixelAt(bare.get(), ringProbe.x, ringProbe.y);
    window->SetVisible("install_btn", true);
    window->SetVisible("closebtn", true);

    auto cellPixel = [&](int index) {
        return Blend(ImagePixel(f.system_.Images(), strip, index * 20 + cell.x, cell.y), underClose);
    };
    struct Row {
        const char* what;
        std::function<void()> input;
        Point probe;
        Color want;
    } rows[] = {
        {"install: normal", [&] { window->MouseLeave(); }, installProbe, kTheme},
        {"install: hot", [&] { window->MouseMove(installCentre); }, installProbe, Blend(0xAA8BD06B, underInstall)},
        {"install: pushed", [&] { window->MouseDown(installCentre); }, installProbe, Blend(0xCC8BD06B, underInstall)},
        {"install: released elsewhere",
         [&] {
             window->MouseUp({5, 200});
         },
         installProbe, kTheme},
        {"close: normal cell", [&] { window->MouseLeave(); }, closeProbe, cellPixel(0)},
        {"close: hot cell", [&] { window->MouseMove(closeCentre); }, closeProbe, cellPixel(1)},
        {"close: pushed cell", [&] { window->MouseDown(closeCentre); }, closeProbe, cellPixel(2)},
        {"install: keyboard focus shows a ring", [&] { window->KeyPress(toolkit::Key::Tab); }, ringProbe, 0xFF1F1F1F},
        {"install: the ring keeps clear of the button", [] {}, clearProbe, aboveInstall},
        {"install: and stays off its face", [] {}, {installCentre.x, install.top + 2}, kTheme},
        {"install: a press with the pointer hides it",
         [&] {
             window->MouseDown(installCentre);
             window->MouseUp(installCentre);
             window->MouseLeave();
         },
         ringProbe, aboveInstall},
        {"install: disabled",
         [&] {
             window->MouseLeave();
             window->SetEnabled("install_btn", false);
         },
         installProbe, 0xFFC9C9C8},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        row.input();
        Color got = PixelOf(f, *window, row.probe);
        EXPECT_TRUE(Near(got, row.want, 3)) << std::hex << got << " vs " << row.want;
    }
}

TEST(OffscreenRender, ProgressFillFollowsTheValue) {
    RenderFixture f;
    auto window = f.Open("InstallMainWnd.xml", 360);
    ASSERT_NE(window, nullptr);
    // The progress bar is checked on page 1, so that page is selected before rendering.
    window->SelectPage("main_tablayout", 1);
    struct Row {
        int value;
        int lastFilled;  // x of the last theme-coloured pixel of the bar
    } rows[] = {{40, 259}, {5, 31}, {100, 649}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        window->SetProgressValue("install_progress", row.value);
        render::Surface s = f.Render(*window);
        EXPECT_TRUE(Near(OffscreenRenderer::PixelAt(s.get(), row.lastFilled, 357), kTheme));
        // At 100 the fill reaches the window's last column, so there is no pixel beyond it to
        // test.
        if (row.lastFilled + 1 < 650) {
            EXPECT_FALSE(Near(OffscreenRenderer::PixelAt(s.get(), row.lastFilled + 1, 357), kTheme, 20));
        }
    }
}

TEST(OffscreenRender, DoubleScaleDrawsAtDevicePixels) {
    RenderFixture f;
    auto window = f.Open("InstallMainWnd.xml", 371);
    ASSERT_NE(window, nullptr);
    render::Surface s = f.Render(*window, 2.0);
    EXPECT_EQ(cairo_image_surface_get_width(s.get()), 1300);
    EXPECT_EQ(cairo_image_surface_get_height(s.get()), 742);
    const toolkit::Rect b = window->Find("install_btn")->Rectangle();
    // Device coordinates are twice the layout's: this is 15 layout pixels in from the left edge,
    // and the vertical middle, (top + bottom) / 2, doubles to top + bottom.
    EXPECT_TRUE(Near(OffscreenRenderer::PixelAt(s.get(), 2 * b.left + 30, b.top + b.bottom), kTheme));
    // The button's left edge is one device pixel sharp, not a blurred double pixel.
    int y = b.top + b.bottom;
    // The device pixel just outside the edge must be more than 40 away from the theme colour in
    // some channel; an edge smeared across the boundary would pull it closer.
    EXPECT_FALSE(Near(OffscreenRenderer::PixelAt(s.get(), 2 * b.left - 1, y), kTheme, 40));
}

}  // namespace
}  // namespace render_test
