/*
 * Sets up headless windows whose text is measured by the same offscreen renderer that paints them,
 * and supplies the colour arithmetic for judging the result. A test opens a window, renders it
 * through the fixture and compares pixels with colours read from the image cache or blended here,
 * so expected values do not come from the renderer under test. The windows use the fixture's
 * objects and must not outlive it.
 */
#include "RenderFixture.h"

#include <cstdlib>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "ProgramControls.h"
#include "toolkit/Container.h"
#include "toolkit/ControlTree.h"

namespace render_test {

// The order of the fields in the class matters: the window system takes the package and the clock,
// and the renderer takes the system's image cache.
RenderFixture::RenderFixture()
    : package_(OI_SKIN_DIR), system_(package_, clock_, toolkit_test::ProgramFactory()), renderer_(system_.Images()) {}

// Returns null if the window could not be created. A height of 0 or less keeps the size the window
// was created with.
std::unique_ptr<toolkit::HeadlessWindow> RenderFixture::Open(const std::string& layout, int height,
                                                             toolkit::WindowHandler* handler) {
    auto window = system_.CreateHeadlessWindow(layout, handler);
    if (window && height > 0) window->ResizeWindow(height);
    if (window) window->SetTextMeasurer(&renderer_.Measurer());
    return window;
}

// An unknown file, a missing group or a group that is not a container gives an empty map, not an
// error. If two children share a name, the later text wins.
std::map<std::string, std::string> RenderFixture::Texts(const std::string& file, const std::string& group) {
    std::map<std::string, std::string> texts;
    auto doc = system_.Loader().Load("language/" + file);
    toolkit::Control* box = doc && doc->root ? toolkit::FindControl(doc->root.get(), group) : nullptr;
    toolkit::Container* labels = box != nullptr ? box->AsContainer() : nullptr;
    for (int i = 0; labels != nullptr && i < labels->ChildCount(); ++i) {
        texts[labels->ChildAt(i)->Name()] = labels->ChildAt(i)->Text();
    }
    return texts;
}

// A missing image gives 0, the same as a fully transparent black pixel. The coordinates are not
// checked, so they must lie inside the image.
toolkit::Color ImagePixel(toolkit::ImageCache& images, const std::string& file, int x, int y) {
    auto image = images.Get(file);
    if (!image) return 0;
    GdkPixbuf* p = image->Pixbuf();
    // Rows may be padded, so the offset uses the row stride; a pixel takes 3 or 4 bytes depending
    // on alpha.
    const guchar* px = gdk_pixbuf_read_pixels(p) + y * gdk_pixbuf_get_rowstride(p) + x * gdk_pixbuf_get_n_channels(p);
    toolkit::Color a = gdk_pixbuf_get_has_alpha(p) ? px[3] : 255;
    return (a << 24) | (toolkit::Color(px[0]) << 16) | (toolkit::Color(px[1]) << 8) | px[2];
}

int Channel(toolkit::Color c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// The limit is inclusive: a difference of exactly tol still counts as near.
bool Near(toolkit::Color a, toolkit::Color b, int tol) {
    for (int shift : {0, 8, 16, 24}) {
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > tol) return false;
    }
    return true;
}

toolkit::Color Blend(toolkit::Color src, toolkit::Color dst) {
    double a = Channel(src, 24) / 255.0;
    toolkit::Color out = 0xFF000000;
    for (int shift : {0, 8, 16}) {
        // Adding 0.5 rounds to nearest. Red 0x8B at alpha 0xAA over 0xFF: 139 * 2/3 + 255 * 1/3 =
        // 177.67, which becomes 178.
        int v = static_cast<int>(Channel(src, shift) * a + Channel(dst, shift) * (1 - a) + 0.5);
        out |= static_cast<toolkit::Color>(v) << shift;
    }
    return out;
}

}  // namespace render_test
