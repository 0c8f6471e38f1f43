// The user's actions on the main window: buttons, links, lists, options,
// and what closing the window reports.
#include "config/Languages.h"
#include "install/InstallFlow.h"
#include "install/InstallerRun.h"
#include "install/PreInstallCheck.h"
#include "log/Log.h"
#include "platform/NetFramework.h"
#include "queries/DataService.h"
#include "queries/SubProgramInfo.h"
#include "report/Events.h"
#include "toolkit/Button.h"
#include "toolkit/Container.h"
#include "toolkit/Notification.h"
#include "toolkit/Window.h"
#include "toolkit/WindowSystem.h"
#include "ui/InstallUIMainWnd.h"
#include "ui/StartupReport.h"
#include "ui/TextFormat.h"

namespace ui {

// Routes by notification type and ignores types not listed. For a link, wparam carries the index
// of the link that was clicked within the control's text.
void InstallUIMainWnd::OnNotify(const toolkit::Notification& n) {
    if (n.type == "link") OnLink(n.sender, static_cast<int>(n.wparam));
    else if (n.type == "click") OnClick(n.sender, n.control);
    else if (n.type == "itemselect") OnItemSelect(n.sender);
    else if (n.type == "selectchanged") OnSelectChanged(n.sender, n.control);
    else if (n.type == "textchanged") OnTextChanged(n.sender);
}

// Runs the same path as a real click, for the automatic timers and MSG_AUTO_START. Find may yield
// no control: OnClick goes by the name and tests the pointer before its one use.
void InstallUIMainWnd::Press(const std::string& name) { OnClick(name, window_->Find(name)); }

// Names are matched first. The settings button is the exception: it is recognised by being the
// same control that Find returns for its name, so a null sender can never toggle the settings.
void InstallUIMainWnd::OnClick(const std::string& name, toolkit::Control* sender) {
    if (name == "closebtn" || name == "install_closebtn" || name == "cancel_btn") CloseButtonRule();
    else if (name == "minbtn" || name == "install_minbtn") window_->MinimizeWindow();
    else if (name == "install_btn") InstallStart();
    else if (name == "finish_btn") window_->CloseWindow(0);
    else if (name == "browser_btn") ChooseFolder();
    else if (name == "retry_btn") Retry();
    else if (name == "start_app") StartApp();
    else if (sender != nullptr && sender == window_->Find("install_setting")) ToggleSettings();
}

// closeState_ becomes 1 in EnterResult, once a result is on screen; from then on the window closes
// without a question. Before that the user has to confirm, and any answer but 2 leaves everything
// as it was.
void InstallUIMainWnd::CloseButtonRule() {
    if (closeState_ == 1) {
        window_->ShowWindow(false);
        window_->CloseWindow(0);
        return;
    }
    // A result may arrive while the question is open and end the install;
    // a confirmed cancel ends the run all the same (the box hid the window).
    if (host_.ShowMessageBox(install::MsgCancel, true) == 2) window_->CloseWindow(0);
}

// Reports the first start and the choices made for it, then starts. Retry calls StartInstall
// directly, so these events are not repeated for a second attempt.
void InstallUIMainWnd::InstallStart() {
    auto& reporter = ui_.events;
    LOG(INFO) << " Click install button";
    report::events::DownStart(reporter);
    SendStartTimeOnce(ui_.events);
    report::events::SetLanguage(reporter, FuntionImpl::LanguageEnglishName(session_.Language()));
    // A path that was never chosen counts as an empty string, which differs from the default root
    // and is therefore reported too.
    if (session_.ChosenPath().value_or(std::string()) != defaultInstallRoot_) report::events::SetPath(reporter);
    StartInstall();
}

// Returns -1 when a check refuses, with the view still unchanged. A 0 only says that the workers
// were started: the outcome arrives later as messages in OnMessage.
int InstallUIMainWnd::StartInstall() {
    // Both calls must return true to go on, and the second is not made when the first returns
    // false.
    if (!install::AppIsRunning(session_, host_) || !install::PreInstallCheck(session_, host_)) return -1;
    // Comes after the checks so that a refused start does not touch the service.
    install::StopProductService(session_);
    ShowRunningView();
    // The workers capture this, which holds because the destructor joins them before the members
    // go away.
    StartWorker([this] { queries::GetCbsBanner(host_); });
    StartWorker([this] { install::InstallThreadFunc(session_, host_); });
    return 0;
}

void InstallUIMainWnd::ShowRunningView() {
    // The base height drops from its initial 571 to 560, so the compact window is 360 high here.
    // ToggleSettings uses the new base from now on.
    SetBaseHeight(560);
    window_->ResizeWindow(BaseHeight() - 200);
    // Centring depends on the size, so it follows the resize.
    window_->CenterWindow();
    window_->SetText("install_label", FormatTemplate(progressTemplate_, 0));
    window_->SetVisible("layout_install_ok", true);
    window_->SetVisible("layout_install_fail", false);
    // The carousel is built on the first start and kept for retries; a missing container is passed
    // on as null.
    if (!carousel_) {
        auto* slides = window_->Find("hor_banner");
        auto* dots = window_->Find("hor_option");
        carousel_ = std::make_unique<CAnimaEx>(&banners_, slides ? slides->AsContainer() : nullptr,
                                               dots ? dots->AsContainer() : nullptr);
        carousel_->LoadSlides();
    }
    // Needed on each start, since EnterResult stops this timer.
    window_->StartTimer(kCarouselTimer, 3000);
    TellView("running");
}

void InstallUIMainWnd::ChooseFolder() {
    std::optional<std::string> chosen = ui_.shell.BrowseForFolder();
    if (!chosen) return;
    std::string path = *chosen;
    if (auto free = ui_.shell.FreeDiskSpace(path); free && window_->HasControl("space_free")) {
        freeSpaceGb_ = static_cast<float>(*free / 1024.0 / 1024.0 / 1024.0);
        window_->SetText("space_free", FormatTemplate(spaceFreeTemplate_, freeSpaceGb_));
        if (window_->HasControl("ProductSize"))
            window_->SetText("space_need", FillTemplate(spaceNeedTemplate_, window_->GetText("ProductSize")));
    }
    path = WithProductFolder(path, CompanyFolderOf(*session_.Config().Current()), FolderSeparator::UnlessPresent);
    window_->SetText("install_file_path_edit", path);
    if (window_->HasControl("install_file_path_edit")) session_.ChoosePath(path);
}

// Typed text goes to the session as it stands; only ChooseFolder appends the folder name.
void InstallUIMainWnd::OnTextChanged(const std::string& sender) {
    if (sender == "install_file_path_edit") session_.ChoosePath(window_->GetText(sender));
}

void InstallUIMainWnd::Retry() {
    auto& reporter = ui_.events;
    LOG(INFO) << " User click try again button to retry";
    // The flag is read before it is set, so the first retry reports false and later ones true.
    report::events::ClickTryAgain(reporter, session_.retry.load());
    session_.retry.store(true);
    // The bar has to go back explicitly: MSG_PROGRESS ignores any value that is not above the one
    // shown.
    SetProgress(0);
    // The start-up query left no sub-programs, so it is asked again. It runs beside the new
    // installation, which does not wait for it here.
    if (session_.toolkit.load() && session_.SubPrograms().Empty())
        StartWorker([this] { queries::GetSubProgramInfoThreadFunc(host_); });
    StartInstall();
}

void InstallUIMainWnd::StartApp() {
    auto& reporter = ui_.events;
    const std::string folder = session_.DecidedFolder();
    if (!IsDownloadOnlyAddress(session_.Config().GetExtraDownloadUrl())) {
        if (platform::WillShowNetFrameCheck(folder)) session_.Config().SetGifDuration(0);
        report::events::ProgramLaunch(reporter, session_.Config().GetGifDuration() == 0);
        install::RunStartApp(session_, host_);
        return;
    }
    ui_.shell.ShowInFileManager(session_.Files().DownloadOnlyPackagePath());
}

void InstallUIMainWnd::ToggleSettings() {
    if (!window_->HasControl("set_layout")) return;
    if (settingsOpen_) {
        // An open panel on page 1 is closed by shrinking the window by 200, for example from 571
        // to 371, with the page left selected. If another page is in front, the click brings page
        // 1 forward instead of closing.
        if (window_->GetSelectedPage("set_layout") == 1) {
            window_->ResizeWindow(BaseHeight() - 200);
            settingsOpen_ = false;
        } else {
            window_->ResizeWindow(BaseHeight());
            window_->SelectPage("set_layout", 1);
        }
    } else {
        window_->SelectPage("set_layout", 1);
        window_->ResizeWindow(BaseHeight());
        settingsOpen_ = true;
    }
    settingsTouched_ = true;
    ui_.shell.SetBlurAccent(window_->GetSelectedPage("set_layout") == 1 ? 3 : 5);
}

void InstallUIMainWnd::OnLink(const std::string& sender, int index) {
    if (sender == "license_link") {
        // The index picks one of the agreement's links; an empty address opens nothing.
        const std::string address = session_.AgreementLink(FuntionImpl::LanguageCodeOf(session_.Language()), index);
        if (!address.empty()) ui_.shell.OpenInBrowser(address);
    } else if (sender == "text_fail_advice") {
        // The click is reported even when there turns out to be no address to open.
        report::events::ClickInstallLink(ui_.events, session_.retry.load());
        const std::string address = AdviceUrl();
        if (address.empty()) return;
        LOG(INFO) << " Open Advice Url: " << address;
        ui_.shell.OpenInBrowser(address);
    }
}

void InstallUIMainWnd::OnItemSelect(const std::string& sender) {
    if (sender != "language_combox") return;
    const int index = window_->GetSelectedIndex("language_combox");
    // Each list item carries its language code as user data, so the choice does not depend on the
    // item's position or visible text.
    ApplyLanguage(FuntionImpl::LanguageValueOf(window_->GetChildUserData("language_combox", index)));
}

void InstallUIMainWnd::OnSelectChanged(const std::string& sender, toolkit::Control* control) {
    if (sender == "license_checkbox") {
        window_->SetEnabled("install_btn", window_->IsSelected("license_checkbox"));
        return;
    }
    // The cast gives null for a null control as well as for one of another type, so both end at
    // the next test.
    auto* option = dynamic_cast<toolkit::Option*>(control);
    if (option == nullptr || option->Group() != "image_play_option") return;
    // Selection changes that arrive during a slide's animation are ignored.
    if (!carousel_ || carousel_->IsAnimating()) return;
    if (option->IsSelected()) {
        // A dot's position among its siblings is the slide number. BindControls removes surplus
        // dots from the end, which keeps the two in step.
        if (const toolkit::Container* dots = option->Parent()) carousel_->GoTo(dots->IndexOf(option));
    } else {
        window_->StartTimer(kCarouselTimer, 3000);
    }
}

void InstallUIMainWnd::OnClose(int) {
    LOG(INFO) << "OnClose()...";
    // Raised before the close code is worked out and the events go out; closing calls_ and posting
    // the quit come last.
    session_.closing.store(true);
    const auto [code, stage] = CloseCode();
    report::events::CrashRateClose(ui_.events, code);
    report::events::KeypointClose(ui_.events, stage);
    calls_.Close();
    ui_.system.PostQuit(0);
}

}  // namespace ui
