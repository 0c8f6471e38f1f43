#pragma once
#include <functional>
#include <memory>
#include <string_view>

#include "toolkit/Window.h"

namespace toolkit {

class ImageCache;
class SkinPackage;

// A back end's windows and message loop (headless for tests, drawn for the
// program). One per process, used on the window thread.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // A window built from a layout file of the skin; null when the layout
    // cannot be loaded or has no controls. The window starts hidden.
    virtual std::unique_ptr<Window> CreateWindow(std::string_view layoutPath, WindowHandler* handler) = 0;

    // Runs the message loop (nested when called inside a handler) until
    // done() holds; false when nothing is left that could make it hold.
    virtual bool RunModal(const std::function<bool()>& done) = 0;
    // Asks the outermost loop (Run) to end with this code.
    virtual void PostQuit(int code) = 0;
    // The program's message loop; returns the code given to PostQuit.
    virtual int Run() = 0;

    virtual const SkinPackage& Package() const = 0;
    virtual ImageCache& Images() = 0;

    // The monitor's size in device pixels and its scale; zeros without one.
    struct Display {
        int width = 0, height = 0;
        double scale = 1.0;
    };
    virtual Display MeasureDisplay() const { return {}; }
};

}  // namespace toolkit
