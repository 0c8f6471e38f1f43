#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/FakeClock.h"
#include "fakes/FakeOs.h"
#include "support/SetupFolders.h"
#include "support/SimServer.h"
#include "install/InstallSession.h"
#include "toolkit/HeadlessWindow.h"
#include "toolkit/HeadlessWindowSystem.h"
#include "toolkit/ZipSkinPackage.h"
#include "ui/InstallUIMainWnd.h"
#include "report/UsageSink.h"
#include "ui/UiContext.h"

namespace uitest {

// The sink every window of the tests reports to.
report::RecordingSink& Usage();

// What the window told a person, in order.
class RecordingPresenter final : public ui::Presenter {
public:
    void OnView(const std::string& view, const std::string& title) override;
    void OnMessageBox(const ui::MessageBoxInfo& box, std::function<void(int)> answer) override;
    void OnProgress(int percent) override;

    std::vector<std::string> Views() const;
    std::vector<std::string> Titles() const;
    std::vector<ui::MessageBoxInfo> Boxes() const;
    std::vector<int> Progress() const;
    // The button the next boxes get (1 or 2); 0 leaves them open.
    int answerWith = 1;
    // Called with the answer of an open box when the test pumps.
    std::vector<std::function<void()>> pending;
    // The answer of the last box shown.
    std::function<void(int)> lastAnswer;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> views_, titles_;
    std::vector<ui::MessageBoxInfo> boxes_;
    std::vector<int> progress_;
};

class TestShell final : public ui::Shell {
public:
    void OpenInBrowser(const std::string& address) override { opened.push_back(address); }
    void ShowInFileManager(const std::string& path) override { shown.push_back(path); }
    std::optional<std::string> BrowseForFolder() override { return folder; }
    std::optional<uint64_t> FreeDiskSpace(const std::string&) override { return freeBytes; }
    std::vector<std::string> opened, shown;
    std::optional<std::string> folder;
    std::optional<uint64_t> freeBytes = 3ULL * 1024 * 1024 * 1024 / 2;
};

// The main window on the headless back end with a stepped clock, the
// simulator as every outside service and the signed sample product.
class UiFixture {
public:
    explicit UiFixture(const std::string& extraSettings = "");
    ~UiFixture();

    // Builds the window (start-up sequence included).
    ui::InstallUIMainWnd& Open();
    toolkit::HeadlessWindow& Window() const;
    // Runs the loop until done holds, without moving the clock: only the
    // worker threads' messages can make it hold. False after 60 s.
    bool PumpUntil(const std::function<bool()>& done);
    // Moves the window clock, firing the timers on the way.
    void Advance(int64_t ms) { system->AdvanceBy(ms); }
    bool Click(const std::string& name) { return Window().Click(name); }
    void WriteSettings(const std::string& extra);
    std::string InstalledProduct() const;
    std::string InstallRoot() const { return os.folders.programFiles + "/Corvalight"; }

    fakes::FakeOs os;
    support::ScopedSetupFolders setupFolders{os.root + "/share", os.folders.registry};
    sim::SimServer sim;
    fakes::FakeClock clock;
    std::unique_ptr<toolkit::ZipSkinPackage> package;
    std::unique_ptr<toolkit::HeadlessWindowSystem> system;
    RecordingPresenter presenter;
    TestShell shell;
    std::unique_ptr<ui::UiContext> context;
    install::InstallSession session;
    std::unique_ptr<ui::InstallUIMainWnd> main;
};

}  // namespace uitest
