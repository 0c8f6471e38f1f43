#include <gtest/gtest.h>

#include <cairo.h>
#include <functional>

#include "RenderFixture.h"
#include "render/CairoCanvas.h"
#include "render/ImagePainter.h"
#include "toolkit/ImageCache.h"

namespace render_test {
namespace {

using render::OffscreenRenderer;
using toolkit::Color;
using toolkit::Point;

constexpr Color kRed = 0xFFFF0000;

// Draws on a transparent 40 x 40 surface and reads pixels back.
class CanvasProbe {
public:
    // Fields initialise in the order they are declared, and each step here uses earlier ones: the
    // context needs the surface, the canvas needs the context and the painter. Moving a field
    // below one that uses it would pass on an uninitialised value.
    explicit CanvasProbe(RenderFixture& f)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 40)), cr_(cairo_create(surface_.get())),
          images_(f.system_.Images()), canvas_(cr_, images_, f.renderer_.Text(), {}) {}
    ~CanvasProbe() { cairo_destroy(cr_); }
    toolkit::Canvas& Canvas() { return canvas_; }
    // Cairo may still hold drawing back, so it is flushed before the pixel memory is read
    // directly.
    Color At(Point p) {
        cairo_surface_flush(surface_.get());
        return OffscreenRenderer::PixelAt(surface_.get(), p.x, p.y);
    }

private:
    render::Surface surface_;
    cairo_t* cr_;
    render::ImagePainter images_;
    render::CairoCanvas canvas_;
};

// An image the cache forgets (an animation's frame shown once) takes its
// surface with it at the next draw, so frames shown one after another never
// pile up.
TEST(ImagePainter, SurfacesOfForgottenImagesGo) {
    RenderFixture f;
    toolkit::ImageCache& cache = f.system_.Images();
    render::ImagePainter painter(cache);
    render::Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 40));
    cairo_t* cr = cairo_create(surface.get());
    const char* frames[] = {"skin/gif/bg00.png", "skin/gif/bg01.png", "skin/gif/bg02.png", "skin/gif/bg03.png"};
    // The logo is not forgotten later, so its surface has to survive all the rounds below.
    ASSERT_TRUE(painter.Draw(cr, {0, 0, 40, 40}, "skin/logo.png"));
    for (int round = 0; round < 3; ++round) {
        for (const char* frame : frames) {
            ASSERT_TRUE(painter.Draw(cr, {0, 0, 40, 40}, frame));
            // The surface of the forgotten frame goes at the next Draw, which is the following
            // frame's, so 12 frame draws do not add up to more surfaces.
            cache.Forget(frame);
        }
    }
    // No draw has followed the last Forget yet, so that frame's surface may still be there; hence
    // an upper bound and not an exact count.
    EXPECT_LE(painter.SurfaceCount(), 2u) << "the logo and at most the last frame";
    ASSERT_TRUE(painter.Draw(cr, {0, 0, 40, 40}, "skin/checkbox_normal.png"));
    EXPECT_EQ(painter.SurfaceCount(), 2u) << "the logo's and the new image's; the frames' are gone";
    cairo_destroy(cr);
}

TEST(CairoCanvas, ShapesImagesAndClips) {
    RenderFixture f;
    const toolkit::PointF line[] = {{10, 20}, {30, 20}};
    struct Row {
        const char* what;
        std::function<void(toolkit::Canvas&)> draw;
        std::vector<Point> painted, untouched;
    } rows[] = {
        {"rectangle",
         [](toolkit::Canvas& c) {
             c.FillRect({5, 5, 15, 15}, kRed);
         },
         {{5, 5}, {14, 14}},
         {{15, 15}, {4, 5}}},
        {"rounded fill: the corner size is the radius",
         [](toolkit::Canvas& c) {
             c.FillRoundRect({0, 0, 40, 40}, {20, 20}, kRed);
         },
         {{20, 20}, {20, 1}},
         {{1, 1}, {38, 38}}},
        {"per-side borders 1,0,2,2",
         [](toolkit::Canvas& c) {
             c.DrawBorders({0, 0, 40, 40}, {1, 0, 2, 2}, kRed);
         },
         {{0, 10}, {38, 10}, {39, 10}, {10, 38}},
         {{10, 0}, {1, 10}, {37, 10}, {10, 37}}},
        {"square caps reach past the ends",
         [&](toolkit::Canvas& c) { c.DrawPolyline(line, 6, kRed, toolkit::LineCap::Square, toolkit::LineJoin::Miter); },
         {{8, 20}, {31, 20}, {20, 22}},
         {{20, 24}, {5, 20}}},
        {"flat caps stop at the ends",
         [&](toolkit::Canvas& c) { c.DrawPolyline(line, 6, kRed, toolkit::LineCap::Flat, toolkit::LineJoin::Miter); },
         {{10, 20}, {29, 20}},
         {{8, 20}, {31, 20}}},
        {"clips nest",
         [](toolkit::Canvas& c) {
             c.PushClip({0, 0, 20, 40});
             c.PushClip({10, 0, 40, 40});
             c.FillRect({0, 0, 40, 40}, kRed);
             c.PopClip();
             c.PopClip();
         },
         {{10, 5}, {19, 5}},
         {{9, 5}, {20, 5}}},
        {"dest places the image inside the rectangle",
         [](toolkit::Canvas& c) {
             c.DrawImage({0, 0, 40, 40}, "file='skin\\logo.png' dest='10,10,30,30'");
         },
         {{20, 20}},
         {{5, 5}, {35, 35}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CanvasProbe probe(f);
        row.draw(probe.Canvas());
        for (Point p : row.painted) EXPECT_NE(Channel(probe.At(p), 24), 0) << p.x << "," << p.y;
        for (Point p : row.untouched) EXPECT_EQ(Channel(probe.At(p), 24), 0) << p.x << "," << p.y;
    }

    // The masked cell: wherever the bitmap has the key colour nothing is drawn.
    CanvasProbe probe(f);
    ASSERT_TRUE(probe.Canvas().DrawImage({0, 0, 9, 9}, "file='scrollbar.bmp' source='0,0,9,9' mask='#FFFF00FF'"));
    int keyed = 0;
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 9; ++x) {
            bool key = (ImagePixel(f.system_.Images(), "scrollbar.bmp", x, y) & 0xFFFFFF) == 0xFF00FF;
            keyed += key;
            EXPECT_EQ(Channel(probe.At({x, y}), 24) == 0, key) << x << "," << y;
        }
    }
    EXPECT_GT(keyed, 0);
    EXPECT_EQ(probe.Canvas().ImageSize("skin\\button_close.png"), (toolkit::Size{80, 20}));
    EXPECT_FALSE(probe.Canvas().DrawImage({0, 0, 9, 9}, "skin\\no_such.png"));
}

}  // namespace
}  // namespace render_test
