#include "ViewShooter.h"

#include <utility>

#include "config/Languages.h"
#include "config/TestSettings.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeOs.h"
#include "install/InstallHost.h"
#include "install/InstallSession.h"
#include "queries/WindowMessages.h"
#include "report/UsageSink.h"
#include "render/ControlText.h"
#include "toolkit/ControlFactory.h"
#include "toolkit/ControlTree.h"
#include "toolkit/Markup.h"
#include "toolkit/TextMeasurer.h"
#include "toolkit/DirectorySkinPackage.h"
#include "toolkit/HeadlessWindow.h"
#include "toolkit/HeadlessWindowSystem.h"
#include "toolkit/WindowSystem.h"
#include "ui/CustomControls.h"
#include "ui/InstallUIMainWnd.h"
#include "ui/UiContext.h"

namespace screenshots {

namespace {

// Nothing listens there: every query of the window ends at once, offline.
constexpr const char* kNowhere = "127.0.0.1:1";
constexpr int kProgress = 40;
const int kBoxes[] = {install::MsgCancel, install::MsgMd5Fail, install::MsgNoEnoughSpace};

std::string Settings() {
    std::string text = "[Settings]\nSkipLimit=1\n[Endpoints]\n";
    for (const char* key : {"UpdateHost", "AliCdnHost", "AliCdnHostSister", "AwsCdnHost", "DataServiceHost",
                            "DataServiceTestHost", "KitServiceHost", "KitServiceHostAlt"})
        text += std::string(key) + "=" + kNowhere + "\n";
    for (const char* key : {"GeoCsvUrl", "ServiceAddressFileUrl", "UserServiceBaseUrl", "DataCollectorUrl",
                            "TestCollectorUrl", "Ga4CollectUrl", "AlertExceptionUrl"})
        text += std::string(key) + "=http://" + kNowhere + "/\n";
    return text + "DataServiceScheme=http\nKitServiceScheme=http\n";
}

// Answers every box with its first button once it has been drawn.
class BoxPresenter final : public ui::Presenter {
public:
    void OnMessageBox(const ui::MessageBoxInfo&, std::function<void(int)> answer) override {
        answer_ = std::move(answer);
    }
    std::function<void(int)> TakeAnswer() { return std::exchange(answer_, nullptr); }

private:
    std::function<void(int)> answer_;
};

// The headless back end, remembering the newest window it made: the boxes the
// controller opens are drawn from it.
class WatchedWindowSystem final : public toolkit::WindowSystem {
public:
    explicit WatchedWindowSystem(toolkit::HeadlessWindowSystem& inner) : inner_(inner) {}
    std::unique_ptr<toolkit::Window> CreateWindow(std::string_view layoutPath,
                                                  toolkit::WindowHandler* handler) override {
        auto window = inner_.CreateHeadlessWindow(layoutPath, handler);
        newest = window.get();
        return window;
    }
    bool RunModal(const std::function<bool()>& done) override { return inner_.RunModal(done); }
    void PostQuit(int code) override { inner_.PostQuit(code); }
    int Run() override { return inner_.Run(); }
    const toolkit::SkinPackage& Package() const override { return inner_.Package(); }
    toolkit::ImageCache& Images() override { return inner_.Images(); }
    Display MeasureDisplay() const override { return inner_.MeasureDisplay(); }

    toolkit::HeadlessWindow* newest = nullptr;  // valid while that window lives

private:
    toolkit::HeadlessWindowSystem& inner_;
};

}  // namespace

std::vector<int> Languages() {
    std::vector<int> all;
    for (int language = 0; language < FuntionImpl::kLanguageCount; ++language) all.push_back(language);
    return all;
}

bool AllViews(int language) { return language == LANG_ENGLISH; }

std::vector<std::string> ViewNames(int language) {
    const std::string code = "_" + FuntionImpl::LanguageCodeOf(language);
    if (!AllViews(language)) return {"welcome" + code, "running" + code};
    std::vector<std::string> names = {"welcome" + code, "welcome2x" + code, "settings" + code, "running" + code};
    for (int kind : kBoxes) names.push_back("messagebox_" + std::to_string(kind) + code);
    names.push_back("finish" + code);
    names.push_back("failure" + code);
    return names;
}

struct ViewShooter::Machine {
    fakes::FakeOs os;
};

ViewShooter::ViewShooter(std::string skinFolder) : skin_(std::move(skinFolder)), machine_(std::make_unique<Machine>()) {
    ui::RegisterProgramControls(toolkit::ControlFactory::Global());
    // The default install folder the settings view shows.
    machine_->os.folders.programFiles = "/home/user/.local/opt";
    machine_->os.WriteTestSettings(Settings());
    FuntionImpl::ReloadTestSettings();
}

ViewShooter::~ViewShooter() { FuntionImpl::ReloadTestSettings(); }

namespace {

// One main window with its own window system, for one run of views.
class Session {
public:
    Session(const std::string& skin, bool highContrast)
        : package_(skin), system_(package_, clock_), renderer_(system_.Images()) {
        renderer_.SetHighContrast(highContrast);
        system_.SetTimeStepper([this](int64_t ms) { clock_.Advance(ms); });
        system_.SetRealWaitLimit(std::chrono::seconds(30));
        context_ = std::make_unique<ui::UiContext>(ui::UiContext{watched_, shell_, presenter_, events_});
    }

    ~Session() {
        if (main_ && !Window().IsClosed()) {
            Window().CloseWindow(0);
            system_.RunModalUntil([this] { return Window().IsClosed(); }, clock_.NowMs());
        }
        main_.reset();  // joins the window's query threads
    }

    bool Open(int language) {
        ui::InstallUIMainWnd::SetBaseHeight(571);
        main_.reset();  // the window goes before the session it uses
        session_ = std::make_unique<install::InstallSession>();
        main_ = std::make_unique<ui::InstallUIMainWnd>(*context_, *session_);
        if (!main_->Create()) return false;
        // As a person chooses it; a language the skin does not offer gets the
        // controller's language pass directly.
        const std::string code = FuntionImpl::LanguageCodeOf(language);
        for (int i = 0; i < Window().GetChildCount("language_combox"); ++i) {
            if (Window().GetChildUserData("language_combox", i) != code) continue;
            if (Window().GetSelectedIndex("language_combox") != i) Window().ChooseItem("language_combox", i);
            break;
        }
        if (main_->Language() != language) main_->ApplyLanguage(language);
        return main_->Language() == language;
    }

    ui::InstallUIMainWnd& Main() { return *main_; }
    toolkit::HeadlessWindow& Window() { return *dynamic_cast<toolkit::HeadlessWindow*>(main_->GetWindow()); }
    Shot Draw(const std::string& name, toolkit::HeadlessWindow& window, double scale = 1.0) {
        Shot shot{name, renderer_.Render(window, scale), scale, {}};
        const toolkit::WindowState state = window.State();
        const toolkit::Rect client{0, 0, state.width, state.height};
        toolkit::WalkControls(window.Root(), [&](toolkit::Control& c) {
            if (!c.IsShownInTree() || c.Rectangle().Intersect(client).Empty()) return true;
            const bool acts = c.HasInterface("Button") || c.HasInterface("Combo") || c.HasInterface("Edit") ||
                              c.HasInterface("Progress");
            if (acts) shot.parts.push_back({c.Name(), false, c.Rectangle().Intersect(client)});
            if (auto text = render::TextOf(c, {}); text && !text->text.empty() && !text->box.Empty())
                shot.parts.push_back({c.Name(), true, text->box.Intersect(client)});
            // Each link apart: a text's strongest colour says nothing of its links'.
            if (c.Style().showHtml && window.Measurer() != nullptr)
                for (int link = 0, n = toolkit::CountLinks(c.Text()); link < n; ++link)
                    for (const toolkit::Rect& box : window.Measurer()->LinkBoxes(c, link))
                        shot.parts.push_back({c.Name() + "#" + std::to_string(link), true, box.Intersect(client)});
            return true;
        });
        return shot;
    }

    // The window as an installation starting shows it, then at kProgress.
    void EnterRunning() {
        main_->ShowRunningView();
        main_->Host().SelectRunningPage();
        main_->PostWindowMessage(MSG_PROGRESS, kProgress);
        system_.RunPending();
    }

    // What the install flow posts at its end.
    void Post(int message) {
        main_->PostWindowMessage(message, 0);
        system_.RunPending();
    }

    // Opens a box through open(), draws it once it is up and presses its
    // first button. False when no box came up.
    bool Box(const std::string& name, const std::function<void()>& open, const std::function<void(Shot)>& sink) {
        bool drawn = false;
        system_.SetIdleHook([&] {
            auto answer = presenter_.TakeAnswer();
            if (!answer) return false;
            if (watched_.newest != nullptr && watched_.newest != &Window()) {
                watched_.newest->EnsureLayout();
                sink(Draw(name, *watched_.newest));
                drawn = true;
            }
            answer(1);
            return true;
        });
        open();
        system_.SetIdleHook(nullptr);
        return drawn;
    }

private:
    fakes::FakeClock clock_;
    toolkit::DirectorySkinPackage package_;
    toolkit::HeadlessWindowSystem system_;
    WatchedWindowSystem watched_{system_};
    render::OffscreenRenderer renderer_;
    ui::Shell shell_;
    BoxPresenter presenter_;
    report::NullSink events_;  // the views only: nothing is reported
    std::unique_ptr<ui::UiContext> context_;
    std::unique_ptr<install::InstallSession> session_;
    std::unique_ptr<ui::InstallUIMainWnd> main_;
};

}  // namespace

bool ViewShooter::Shoot(int language, const std::function<void(Shot)>& sink) {
    const std::string code = "_" + FuntionImpl::LanguageCodeOf(language);
    bool ok = true;
    {
        Session s(skin_, highContrast_);
        if (!s.Open(language)) return false;
        sink(s.Draw("welcome" + code, s.Window()));
        if (AllViews(language)) {
            sink(s.Draw("welcome2x" + code, s.Window(), 2.0));
            ok &= s.Window().Click("install_setting");
            sink(s.Draw("settings" + code, s.Window()));
        }
        s.EnterRunning();
        sink(s.Draw("running" + code, s.Window()));
        if (!AllViews(language)) return ok;
        // The close button while running asks first; the flow opens the others.
        for (int kind : kBoxes) {
            auto open = [&] {
                if (kind == install::MsgNoEnoughSpace) s.Main().Session().SetShortage(1288490189, 3221225472);
                if (kind == install::MsgCancel) s.Main().Press("closebtn");
                else s.Main().Host().ShowMessageBox(kind, true);
            };
            ok &= s.Box("messagebox_" + std::to_string(kind) + code, open, sink);
        }
        s.Post(MSG_INSTALL_FINISHED);
        sink(s.Draw("finish" + code, s.Window()));
    }
    Session s(skin_, highContrast_);
    if (!s.Open(language)) return false;
    s.EnterRunning();
    s.Post(MSG_INSTALL_ABORTED);
    sink(s.Draw("failure" + code, s.Window()));
    return ok;
}

}  // namespace screenshots
