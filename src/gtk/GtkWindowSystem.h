#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "render/OffscreenRenderer.h"
#include "toolkit/ControlFactory.h"
#include "toolkit/ImageCache.h"
#include "toolkit/LayoutLoader.h"
#include "toolkit/PostedQueue.h"
#include "toolkit/TimerTable.h"
#include "toolkit/WindowSystem.h"

typedef struct _GSource GSource;

namespace gtkui {

class HighContrastWatch;
class ScreenWindow;

// Windows on a display through GTK 3. One GLib source drains the posted
// queue (woken from any thread) and fires the timer table on the clock;
// modal loops nest by iterating the default main context. Window thread
// only, except that PostMessage may come from any thread.
class GtkWindowSystem final : public toolkit::WindowSystem {
public:
    // Null when no display can be opened (console mode then).
    static std::unique_ptr<GtkWindowSystem> Create(
        const toolkit::SkinPackage& package, platform::Clock& clock,
        const toolkit::ControlFactory& factory = toolkit::ControlFactory::Global());
    ~GtkWindowSystem() override;

    std::unique_ptr<toolkit::Window> CreateWindow(std::string_view layoutPath,
                                                  toolkit::WindowHandler* handler) override;
    std::unique_ptr<ScreenWindow> CreateScreenWindow(std::string_view layoutPath, toolkit::WindowHandler* handler);
    // Runs the loop until done() holds; false when no window is left and
    // nothing is queued or timed that could make it hold.
    bool RunModal(const std::function<bool()>& done) override;
    void PostQuit(int code) override;
    int Run() override;

    // The product's name (the skin's Software_name) and the application id
    // derived from it: "corvalight-" and the name in lower case, words
    // joined by "-" ("corvalight-arbelo-picture-reader"); stable per product.
    static std::string ProductName(const toolkit::SkinPackage& package, const toolkit::ControlFactory& factory);
    static std::string ApplicationId(std::string_view productName);
    // The title of every window of the system.
    const std::string& Title() const { return title_; }
    Display MeasureDisplay() const override;

    const toolkit::SkinPackage& Package() const override { return package_; }
    toolkit::ImageCache& Images() override { return images_; }
    // The painter shared by the system's windows; it also measures text.
    render::OffscreenRenderer& Painter() { return painter_; }
    platform::Clock& Clock() { return clock_; }

private:
    friend class ScreenWindow;
    friend struct LoopSourceAccess;
    GtkWindowSystem(const toolkit::SkinPackage& package, platform::Clock& clock,
                    const toolkit::ControlFactory& factory);

    int Register(ScreenWindow* window);
    // The newest shown window that owner owns (its message box), or null.
    ScreenWindow* OwnedWindow(const ScreenWindow* owner) const;
    void Unregister(int id);
    void Post(const toolkit::PostedQueue::Item& item);
    void StartTimer(int window, toolkit::TimerTarget* target, int id, int ms);
    toolkit::TimerTable& Timers() { return timers_; }

    // The loop source's three steps.
    bool Prepare(int* timeoutMs);
    bool Ready();
    void DispatchOne();

    const toolkit::SkinPackage& package_;
    platform::Clock& clock_;
    const toolkit::ControlFactory& factory_;
    std::string title_;
    toolkit::ImageCache images_;
    render::OffscreenRenderer painter_;
    toolkit::TimerTable timers_;
    toolkit::PostedQueue queue_;
    std::map<int, ScreenWindow*> windows_;
    int nextWindowId_ = 1;
    GSource* source_ = nullptr;
    // The desktop's high-contrast setting, followed while the program runs.
    std::unique_ptr<HighContrastWatch> contrastWatch_;
    bool quitRequested_ = false;
    int quitCode_ = 0;
};

}  // namespace gtkui
