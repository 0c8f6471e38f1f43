// Window creation: the start-up sequence and the control binding.
#include "config/ConfigureLabels.h"
#include "config/Languages.h"
#include "config/LogSetup.h"
#include "config/TestSettings.h"
#include "log/Log.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/Os.h"
#include "queries/DataService.h"
#include "queries/DownloadInfo.h"
#include "queries/RegionCheck.h"
#include "queries/SubProgramInfo.h"
#include "report/Events.h"
#include "toolkit/Window.h"
#include "toolkit/WindowSystem.h"
#include "ui/InstallUIMainWnd.h"
#include "ui/StartupReport.h"
#include "ui/WindowLabels.h"

namespace ui {

namespace {
// One value for the whole process, not one for each window. It is the full height with the
// settings open; the compact height is 200 less.
std::atomic<int> baseHeight{571};
}  // namespace

int InstallUIMainWnd::BaseHeight() { return baseHeight.load(); }
void InstallUIMainWnd::SetBaseHeight(int height) { baseHeight.store(height); }

InstallUIMainWnd::InstallUIMainWnd(UiContext& ui, install::InstallSession& session)
    : ui_(ui), session_(session), host_(ui, session, calls_, kMsgQueryTimer), progress_(session, host_, ui.presenter),
      banners_(session) {}

InstallUIMainWnd::~InstallUIMainWnd() {
    // The watcher captures this and is removed before anything is torn down. Closing calls_ comes
    // before the join, since workers may be using it to reach the window.
    session_.WatchChosenPath(nullptr);
    calls_.Close();
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(threadsMutex_);
        workers.swap(workers_);
    }
    for (auto& t : workers)
        if (t.joinable()) t.join();
    carousel_.reset();
    if (window_) window_->SetHandler(nullptr);
}

// calls_ and host_ get the window before InitWindow runs, because the workers started there depend
// on both. Returns false, with nothing attached, when the layout gives no window.
bool InstallUIMainWnd::Create() {
    window_ = ui_.system.CreateWindow("InstallMainWnd.xml", this);
    if (!window_) return false;
    calls_.Attach(window_.get());
    host_.Attach(window_.get(), &progress_);
    InitWindow();
    return true;
}

void InstallUIMainWnd::InitWindow() {
    auto& clock = *platform::Os().clock;
    auto& reporter = ui_.events;
    CConfigure& config = session_.Config();
    const int64_t started = clock.NowMs();
    host_.SetInstallStarted(false);
    session_.addTrackingQuery.store(true);
    banners_.SetSlideCount(CAnimaEx::CountSlideImages(ui_.system.Images()));

    const WindowLabels labels(*window_);
    config::LoadStartupLabels(config, labels);
    BindControls();
    runTimestamp_ = FuntionImpl::MakeRunTimestamp();
    defaultInstallRoot_ = platform::Os().folders->ProgramFilesFolder() + "/" + CompanyFolderOf(*config.Current());
    window_->SetText("install_file_path_edit", defaultInstallRoot_);
    if (window_->HasControl("install_file_path_edit")) session_.ChoosePath(defaultInstallRoot_);
    // The flow may move the path (another drive, a free name): the box shows it.
    session_.WatchChosenPath([this](const std::string& path) {
        calls_.Invoke([this, path] { window_->SetText("install_file_path_edit", path); }, false);
    });

    auto files = std::make_unique<WorkFiles>(WorkFiles::FromLabels(labels, config, runTimestamp_));
    const std::string workFolder = files->PrepareWorkFolder();
    // Without a working folder of our own the log stays in memory and on the console.
    FuntionImpl::ConfigureLog(workFolder.empty()
                                  ? std::string()
                                  : FuntionImpl::MakeLogFilePath(workFolder, files->GetPackageFileName(false)));
    session_.UseFiles(std::move(files), workFolder);

    session_.SubPrograms().Clear();
    session_.toolkit.store(config.GetIsToolkit() != 0);

    regionBlocked_ = queries::IsNotSupport(host_, false);
    if (!regionBlocked_) {
        StartWorker([this] { queries::AsyncGetCbsInfoThreadFunc(host_); });
        StartWorker([this] { queries::GetSubProgramInfoThreadFunc(host_); });
        // The welcome view's links are the data service's once it answered
        // (or gave up), else configure.xml's.
        StartWorker([this] {
            queries::GetCbsPrivacy(host_);
            calls_.Invoke([this] { TellWelcome(); }, false);
        });
        window_->StartTimer(kWelcomeTimer, kWelcomeWaitMs);
    }

    LogProgram();
    Shell::DisplayMode display = ui_.shell.GetDisplayScale();
    if (display.width <= 0) {
        const toolkit::WindowSystem::Display measured = ui_.system.MeasureDisplay();
        display = {measured.width, measured.height, measured.scale};
    }
    LogScreenAndRequest(display, config);

    if (ui_.identifyReporter) {
        const CConfigure::Snapshot product = config.Current();
        ui_.identifyReporter({product->downloaderId, product->siteId, product->languageId, product->softwareName,
                              product->extraDownloadUrl, session_.toolkit.load(), session_.WorkFolder(),
                              product->mainPid, &session_});
    }
    SendStartupEvents(reporter, CompanyFolderOf(*config.Current()), regionBlocked_, display.width, display.height);

    SelectInitialLanguage();
    if (!regionBlocked_) report::events::ClickToShowTime(reporter, clock.NowMs() - started);
    if (FuntionImpl::IsAutoRun()) window_->StartTimer(kAutoInstallTimer, 2000);

    TellView("welcome");
}

void InstallUIMainWnd::TellWelcome() {
    window_->StopTimer(kWelcomeTimer);
    if (welcomeTold_) return;
    welcomeTold_ = true;
    const std::string code = FuntionImpl::LanguageCodeOf(session_.Language());
    ui_.presenter.OnWelcome(window_->GetText("text_product_name"), window_->GetText("license_link"),
                            session_.AgreementLink(code, 0), session_.AgreementLink(code, 1));
}

void InstallUIMainWnd::BindControls() {
    session_.SetPackageAddress(std::string());
    // Going from the end keeps the remaining indexes valid. With five dots and three slides, dots
    // 4 and 3 are removed.
    for (int i = window_->GetChildCount("hor_option") - 1; i >= banners_.SlideCount(); --i)
        window_->RemoveChildAt("hor_option", i);
    const std::vector<std::string> offered = session_.Config().GetLanguages();
    // An empty list of offered languages means no restriction, and every item stays.
    if (window_->HasControl("language_combox") && !offered.empty()) {
        for (int i = window_->GetChildCount("language_combox") - 1; i >= 0; --i) {
            const std::string code = window_->GetChildUserData("language_combox", i);
            if (std::find(offered.begin(), offered.end(), code) == offered.end())
                window_->RemoveChildAt("language_combox", i);
        }
    }
    // Stays empty unless ApplyLanguage fills it, which it does only when IsExtraTextDownloader is
    // true.
    window_->SetText("extra_text", "");
}

// Threads are kept even after they finish and are joined in the destructor, so a body may use this
// but must come to an end, or closing would hang.
void InstallUIMainWnd::StartWorker(std::function<void()> body) {
    std::lock_guard<std::mutex> lock(threadsMutex_);
    workers_.emplace_back(std::move(body));
}

}  // namespace ui
