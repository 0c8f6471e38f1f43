#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/OffscreenRenderer.h"
#include "toolkit/Geometry.h"

namespace screenshots {

// What a view shows where, in window pixels: a text's box, or a control a
// user acts on.
struct Part {
    std::string name;
    bool text = false;
    toolkit::Rect box;
};

// One drawn view: its file name without ".png" ("running_ar"), picture and
// the scale it was drawn at, with its shown parts.
struct Shot {
    std::string name;
    render::Surface picture;
    double scale = 1.0;
    std::vector<Part> parts;
};

// Every language of the program's table, in table order.
std::vector<int> Languages();
// English gets every view, and the welcome view at scale 2 as well
// ("welcome2x_en"); the others welcome and running.
bool AllViews(int language);
// The file names (without ".png") Shoot writes for a language, in order.
std::vector<std::string> ViewNames(int language);

// Drives the real main window controller on the headless back end and draws
// its views with the offscreen renderer. The window runs on a made-up
// machine (the tests' OS fakes, English locale, every service address a
// closed loopback port) so the pictures are the same on every machine and
// nothing leaves it. Window thread: the thread that calls Shoot.
class ViewShooter {
public:
    explicit ViewShooter(std::string skinFolder);
    ~ViewShooter();

    // The views of one language, handed to sink as drawn. False when the
    // window could not be opened or a view could not be reached.
    bool Shoot(int language, const std::function<void(Shot)>& sink);
    // Draws as for a desktop that asks for high contrast.
    void SetHighContrast(bool on) { highContrast_ = on; }

private:
    struct Machine;
    std::string skin_;
    std::unique_ptr<Machine> machine_;
    bool highContrast_ = false;
};

}  // namespace screenshots
