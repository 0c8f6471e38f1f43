#pragma once
#include <map>
#include <memory>
#include <string>

#include "fakes/FakeClock.h"
#include "render/OffscreenRenderer.h"
#include "toolkit/DirectorySkinPackage.h"
#include "toolkit/HeadlessWindow.h"
#include "toolkit/HeadlessWindowSystem.h"

namespace render_test {

// The shipped skin on the headless back end with the offscreen renderer
// measuring and painting its windows.
class RenderFixture {
public:
    RenderFixture();
    std::unique_ptr<toolkit::HeadlessWindow> Open(const std::string& layout, int height = 0,
                                                  toolkit::WindowHandler* handler = nullptr);
    render::Surface Render(toolkit::WindowBase& window, double scale = 1.0) { return renderer_.Render(window, scale); }
    // Key -> text of a group of a language file.
    std::map<std::string, std::string> Texts(const std::string& file, const std::string& group);

    fakes::FakeClock clock_;
    toolkit::DirectorySkinPackage package_;
    toolkit::HeadlessWindowSystem system_;
    render::OffscreenRenderer renderer_;
};

// A pixel of a skin image, ARGB, not premultiplied.
toolkit::Color ImagePixel(toolkit::ImageCache& images, const std::string& file, int x, int y);
int Channel(toolkit::Color c, int shift);
// Colours equal within tol per channel (alpha included).
bool Near(toolkit::Color a, toolkit::Color b, int tol = 2);
// src drawn with alpha over an opaque dst.
toolkit::Color Blend(toolkit::Color src, toolkit::Color dst);

}  // namespace render_test
