#include "UiFixture.h"

#include <filesystem>
#include <fstream>

#include "config/EmbeddedSkin.h"
#include "config/TestSettings.h"
#include "toolkit/ControlFactory.h"
#include "ui/CustomControls.h"

namespace uitest {

report::RecordingSink& Usage() {
    // Created once and not deleted, so it stays valid for whatever still reports while the process
    // ends.
    static auto* sink = new report::RecordingSink();
    return *sink;
}

void RecordingPresenter::OnView(const std::string& view, const std::string& title) {
    std::lock_guard<std::mutex> lock(mutex_);
    views_.push_back(view);
    titles_.push_back(title);
}

void RecordingPresenter::OnMessageBox(const ui::MessageBoxInfo& box, std::function<void(int)> answer) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        boxes_.push_back(box);
    }
    lastAnswer = answer;
    if (answerWith != 0) {
        // The button is copied now, so a later change of answerWith affects only later boxes. The
        // answer is queued and not called here, because the box must first be waiting for it.
        const int button = answerWith;
        pending.push_back([answer, button] { answer(button); });
    }
}

void RecordingPresenter::OnProgress(int percent) {
    std::lock_guard<std::mutex> lock(mutex_);
    progress_.push_back(percent);
}

std::vector<std::string> RecordingPresenter::Views() const {
    // Returns a copy made under the lock, so a test can read it while further calls are recorded.
    std::lock_guard<std::mutex> lock(mutex_);
    return views_;
}
std::vector<std::string> RecordingPresenter::Titles() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return titles_;
}
std::vector<ui::MessageBoxInfo> RecordingPresenter::Boxes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
}
std::vector<int> RecordingPresenter::Progress() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return progress_;
}

UiFixture::UiFixture(const std::string& extraSettings) {
    Usage().Clear();
    ui::InstallUIMainWnd::SetBaseHeight(571);
    ui::RegisterProgramControls(toolkit::ControlFactory::Global());
    setenv("SAMPLE_INSTALLER_REGISTRY", os.folders.registry.c_str(), 1);
    // Needs the simulator, whose settings it writes, and must come before any window reads them.
    WriteSettings(extraSettings);
    sim::ServeSamplePackage(sim, SAMPLE_PACKAGE_PATH);
    package = toolkit::ZipSkinPackage::Open(config::EmbeddedSkinData(), config::EmbeddedSkinSize());
    system = std::make_unique<toolkit::HeadlessWindowSystem>(*package, clock);
    system->SetTimeStepper([this](int64_t ms) { clock.Advance(ms); });
    system->SetRealWaitLimit(std::chrono::seconds(60));
    // The simulated person answers message boxes when the loop is idle.
    system->SetIdleHook([this] {
        if (presenter.pending.empty()) return false;
        auto answer = std::move(presenter.pending.front());
        // Removed from the queue before it is called, since an answer can lead to another box that
        // adds to the same list.
        presenter.pending.erase(presenter.pending.begin());
        answer();
        return true;
    });
    context = std::make_unique<ui::UiContext>(ui::UiContext{*system, shell, presenter, Usage()});
}

UiFixture::~UiFixture() {
    main.reset();  // joins the worker threads before the fakes go
    unsetenv("SAMPLE_INSTALLER_REGISTRY");
}

void UiFixture::WriteSettings(const std::string& extra) {
    os.WriteTestSettings(sim::ProgramSettingsFor(sim, extra, SAMPLE_PACKAGE_CA_FILE));
    // Makes the program read the file just written in place of settings loaded earlier, such as
    // those of the previous fixture.
    FuntionImpl::ReloadTestSettings();
}

ui::InstallUIMainWnd& UiFixture::Open() {
    main = std::make_unique<ui::InstallUIMainWnd>(*context, session);
    // Throws because a test has no use for a window that failed to open; the exception fails it at
    // once.
    if (!main->Create()) throw std::runtime_error("the main window did not open");
    return *main;
}

toolkit::HeadlessWindow& UiFixture::Window() const {
    // Needs Open() first, as there is no window to return before it.
    return *dynamic_cast<toolkit::HeadlessWindow*>(main->GetWindow());
}

bool UiFixture::PumpUntil(const std::function<bool()>& done) { return system->RunModalUntil(done, clock.NowMs()); }

std::string UiFixture::InstalledProduct() const { return InstallRoot() + "/Arbelo Picture Reader/ArbeloPictureReader"; }

}  // namespace uitest
