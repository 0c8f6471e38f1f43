/*
 * Ties windows, timers and posted work to GLib's default main context. Create settles the
 * program's identity and GTK's start-up options before it opens the display, and the constructor
 * then attaches one GSource whose callbacks lead to Prepare, Ready and DispatchOne. Posting an
 * item or starting a timer changes the queue or the timer table and wakes the context; a later
 * iteration looks the window up by id in windows_ and hands it one item. RunModal iterates the
 * context, nested or outermost, and PostQuit ends the loops through quitRequested_.
 */
#include "gtk/GtkWindowSystem.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>

#include "gtk/HighContrast.h"
#include "gtk/ScreenWindow.h"
#include "log/Log.h"
#include "toolkit/ControlTree.h"

namespace gtkui {

struct LoopSourceAccess {
    // GLib allocates this block with the size given to g_source_new and knows only its beginning
    // as a GSource, so base must stay first for the casts to hold. No constructor runs; system is
    // filled in by hand after creation.
    struct Source {
        GSource base;
        GtkWindowSystem* system;
    };
    static gboolean Prepare(GSource* s, gint* timeout) {
        // -1 tells GLib that this source sets no limit on the poll; it stays so when Prepare finds
        // neither a queued item nor a timer.
        int ms = -1;
        bool ready = reinterpret_cast<Source*>(s)->system->Prepare(&ms);
        *timeout = ms;
        return ready ? TRUE : FALSE;
    }
    static gboolean Check(GSource* s) { return reinterpret_cast<Source*>(s)->system->Ready() ? TRUE : FALSE; }
    static gboolean Dispatch(GSource* s, GSourceFunc, gpointer) {
        reinterpret_cast<Source*>(s)->system->DispatchOne();
        // Keeps the source attached. Removing it here would end all delivery of posted items and
        // timers after the first dispatch.
        return G_SOURCE_CONTINUE;
    }
};

namespace {
GSourceFuncs kLoopFuncs = {
    LoopSourceAccess::Prepare, LoopSourceAccess::Check, LoopSourceAccess::Dispatch, nullptr, nullptr, nullptr};
}  // namespace

// Loads the configure layout only to read one control's text. The result is empty when the layout
// cannot be loaded or has no such control. The control belongs to doc, so its text has to leave as
// a string of its own before doc is destroyed.
std::string GtkWindowSystem::ProductName(const toolkit::SkinPackage& package, const toolkit::ControlFactory& factory) {
    std::optional<toolkit::LayoutDocument> doc =
        toolkit::LayoutLoader(package, factory).Load("configure/configure.xml");
    if (!doc || !doc->root) return {};
    toolkit::Control* name = nullptr;
    toolkit::WalkControls(doc->root.get(), [&](toolkit::Control& c) {
        // The null check keeps the first match of the walk, whatever is visited after it.
        if (name == nullptr && c.Name() == "Software_name") name = &c;
        return name == nullptr;
    });
    return name != nullptr ? name->Text() : std::string();
}

// A separator is only noted in gap and written before the next letter or digit, so a run of other
// characters gives one hyphen and a trailing run none: "Foo  Bar 2!" becomes
// "corvalight-foo-bar-2". An empty name leaves the bare prefix.
std::string GtkWindowSystem::ApplicationId(std::string_view productName) {
    std::string id = "corvalight";
    bool gap = true;
    for (unsigned char c : productName) {
        // The loop variable is unsigned because isalnum is undefined for negative values. The
        // limit of 0x80 keeps the result free of non-ASCII bytes in whatever locale is set: in
        // UTF-8, both bytes of an accented letter count as one gap.
        if (std::isalnum(c) != 0 && c < 0x80) {
            if (gap) id += '-';
            id += static_cast<char>(std::tolower(c));
            gap = false;
        } else {
            gap = true;
        }
    }
    return id;
}

std::unique_ptr<GtkWindowSystem> GtkWindowSystem::Create(const toolkit::SkinPackage& package, platform::Clock& clock,
                                                         const toolkit::ControlFactory& factory) {
    // The desktop names the windows, their icons and their settings by the
    // program's name and class (X11) or application id (Wayland).
    const std::string product = ProductName(package, factory);
    // Names that were set before this call stand; ours only fill the blanks.
    if (g_get_prgname() == nullptr) g_set_prgname(ApplicationId(product).c_str());
    if (!product.empty() && g_get_application_name() == nullptr) g_set_application_name(product.c_str());
    // Nothing is drawn with GL, yet GDK picks its X11 visuals through GLX,
    // which loads Mesa (tens of megabytes, a noticeable start). GDK_GL is
    // read once, by gtk_parse_args, before any thread runs; a choice made by
    // the user stands, and children (the product, the browser) do not
    // inherit ours.
    const bool glChosen = g_getenv("GDK_GL") != nullptr;
    if (!glChosen) g_setenv("GDK_GL", "disable", TRUE);
    gtk_parse_args(nullptr, nullptr);
    if (!glChosen) g_unsetenv("GDK_GL");
    // The window uses no accelerators; GTK would otherwise ask the keymap of
    // the seat's keyboard for this mask while it starts, and a display
    // without input devices (a headless compositor) has no seat.
    gtk_accelerator_set_default_mod_mask(static_cast<GdkModifierType>(
        GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_META_MASK));
    // gtk_init_check reports a missing display by its result, where gtk_init would end the
    // process, so the caller can go on without windows.
    const bool opened = gtk_init_check(nullptr, nullptr);
    if (!opened) {
        LOG(INFO) << " No display can be opened";
        return nullptr;
    }
    // The constructor is private, which rules out make_unique. The title is set before the system
    // is handed out because each ScreenWindow reads it while it is being constructed.
    auto system = std::unique_ptr<GtkWindowSystem>(new GtkWindowSystem(package, clock, factory));
    system->title_ = product;
    return system;
}

GtkWindowSystem::Display GtkWindowSystem::MeasureDisplay() const {
    Display out;
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return out;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    // A display may name no primary monitor, as is usual under Wayland; the first one stands in.
    // Without a monitor the default Display is returned.
    if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return out;
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    // A monitor of 1280 by 720 application pixels at scale 2 is reported as 2560 by 1440.
    const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    // Geometry is in application pixels; the event reports device pixels.
    out.width = area.width * scale;
    out.height = area.height * scale;
    out.scale = scale;
    return out;
}

ScreenWindow* GtkWindowSystem::OwnedWindow(const ScreenWindow* owner) const {
    ScreenWindow* found = nullptr;
    // Ids only grow and the map runs through them in ascending order, so the last match is the
    // window created most recently.
    for (const auto& [id, window] : windows_) {
        if (window->owner_ == owner && window->State().shown && !window->IsClosed()) found = window;
    }
    return found;
}

// painter_ is built from images_, so images_ must stay declared before it in the class.
GtkWindowSystem::GtkWindowSystem(const toolkit::SkinPackage& package, platform::Clock& clock,
                                 const toolkit::ControlFactory& factory)
    : package_(package), clock_(clock), factory_(factory), images_(&package), painter_(images_) {
    source_ = g_source_new(&kLoopFuncs, sizeof(LoopSourceAccess::Source));
    // Has to be set before the source is attached, since every callback goes through this pointer.
    reinterpret_cast<LoopSourceAccess::Source*>(source_)->system = this;
    // Handlers open nested modal loops from inside a dispatch.
    g_source_set_can_recurse(source_, TRUE);
    g_source_attach(source_, nullptr);
    // Read once directly, because the watch reports changes only and not the state it starts from.
    painter_.SetHighContrast(DesktopAsksHighContrast());
    contrastWatch_ = std::make_unique<HighContrastWatch>([this](bool on) {
        painter_.SetHighContrast(on);
        for (auto& [id, window] : windows_) window->Invalidate();
    });
}

// Destroying the source detaches it from the context, so no callback can reach this object
// afterwards; the unref drops the constructor's own reference. Windows call Unregister on the
// system when they are destroyed and must therefore go before it.
GtkWindowSystem::~GtkWindowSystem() {
    g_source_destroy(source_);
    g_source_unref(source_);
    if (!windows_.empty()) LOG(INFO) << " Window system ended before " << windows_.size() << " window(s)";
}

std::unique_ptr<toolkit::Window> GtkWindowSystem::CreateWindow(std::string_view layoutPath,
                                                               toolkit::WindowHandler* handler) {
    return CreateScreenWindow(layoutPath, handler);
}

std::unique_ptr<ScreenWindow> GtkWindowSystem::CreateScreenWindow(std::string_view layoutPath,
                                                                  toolkit::WindowHandler* handler) {
    std::optional<toolkit::LayoutDocument> doc = toolkit::LayoutLoader(package_, factory_).Load(layoutPath);
    if (!doc || !doc->root) {
        LOG(INFO) << " Window layout cannot be used: " << layoutPath;
        return nullptr;
    }
    return std::make_unique<ScreenWindow>(*this, std::move(*doc), handler);
}

int GtkWindowSystem::Register(ScreenWindow* window) {
    // Ids are not handed out again after Unregister, so an item still queued for a destroyed
    // window finds no entry and is dropped, not delivered to a newer window.
    int id = nextWindowId_++;
    windows_[id] = window;
    return id;
}

void GtkWindowSystem::Unregister(int id) {
    windows_.erase(id);
    timers_.StopAll(id);
}

void GtkWindowSystem::Post(const toolkit::PostedQueue::Item& item) {
    // The item must be in the queue before the wakeup, or the woken loop could look, find nothing
    // and go back to sleep.
    queue_.Push(item);
    g_main_context_wakeup(nullptr);
}

void GtkWindowSystem::StartTimer(int window, toolkit::TimerTarget* target, int id, int ms) {
    timers_.Start(window, target, id, ms, clock_.NowMs());
    // Makes the loop compute its wait again, now with this timer counted in.
    g_main_context_wakeup(nullptr);
}

bool GtkWindowSystem::Prepare(int* timeoutMs) {
    if (!queue_.Empty()) {
        *timeoutMs = 0;
        return true;
    }
    std::optional<int64_t> next = timers_.NextDue();
    if (!next) return false;
    // The wait is cut to one second, which also keeps the 64-bit value within int. A timer due in
    // 2500 ms is reached by waits of about 1000, 1000 and 500 ms, with Ready answering false in
    // between.
    int64_t wait = *next - clock_.NowMs();
    if (wait <= 0) {
        *timeoutMs = 0;
        return true;
    }
    *timeoutMs = static_cast<int>(std::min<int64_t>(wait, 1000));
    return false;
}

// Asked after the poll, when another thread may have posted or a timer may have come due since
// Prepare.
bool GtkWindowSystem::Ready() {
    if (!queue_.Empty()) return true;
    std::optional<int64_t> next = timers_.NextDue();
    return next && *next <= clock_.NowMs();
}

void GtkWindowSystem::DispatchOne() {
    // One item per dispatch, so that a modal loop opened by a handler goes
    // on with the rest in order.
    toolkit::PostedQueue::Item item;
    // Posted items go before timers: a timer that is due waits until the queue is empty.
    if (queue_.TryPop(item)) {
        auto it = windows_.find(item.window);
        if (it == windows_.end() || it->second->IsClosed()) return;
        // For a close item, wparam carries the result that CloseWindow was given as an int.
        if (item.close) it->second->DispatchClose(static_cast<int>(item.wparam));
        else it->second->DispatchMessage(item.message, item.wparam);
        return;
    }
    if (std::optional<toolkit::TimerTable::Due> due = timers_.TakeNextDue(clock_.NowMs())) {
        auto it = windows_.find(due->window);
        // No IsClosed test is made here: DispatchClose stops the window's timers, and
        // StartTargetTimer starts none once state_.closed is set.
        if (it != windows_.end()) it->second->DispatchTimer(due->target, due->id);
    }
}

bool GtkWindowSystem::RunModal(const std::function<bool()>& done) {
    // done() is asked before the quit flag, so a loop whose answer has already come still returns
    // true while the program is quitting.
    while (!done()) {
        // The run is ending: a box still open over it has nobody to answer for.
        if (quitRequested_) return false;
        // Without windows, items or timers, the blocking iteration below could sleep for good.
        if (windows_.empty() && queue_.Empty() && timers_.Empty()) {
            LOG(INFO) << " Modal loop has nothing left to wait for";
            return false;
        }
        g_main_context_iteration(nullptr, TRUE);
    }
    return true;
}

void GtkWindowSystem::PostQuit(int code) {
    // The first code wins: PostQuit(0) followed by PostQuit(5) still makes Run return 0.
    if (!quitRequested_) quitCode_ = code;
    quitRequested_ = true;
    g_main_context_wakeup(nullptr);
}

int GtkWindowSystem::Run() {
    RunModal([this] { return quitRequested_; });
    return quitCode_;
}

}  // namespace gtkui
