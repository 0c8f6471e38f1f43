#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/OffscreenRenderer.h"

namespace screenshots {

// One drawn view: its file name without ".png" ("running_ar") and picture.
struct Shot {
    std::string name;
    render::Surface picture;
};

// Every language of the program's table, in table order.
std::vector<int> Languages();
// English gets every view; the others welcome and running.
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

private:
    struct Machine;
    std::string skin_;
    std::unique_ptr<Machine> machine_;
};

}  // namespace screenshots
