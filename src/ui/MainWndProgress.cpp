// Following a running installation: the progress bar and its text, the
// timers that move it between reports, and the flow's window messages.
#include "config/Languages.h"
#include "config/TestSettings.h"
#include "install/InstallerRun.h"
#include "install/Outcome.h"
#include "log/Log.h"
#include "queries/DownloadInfo.h"
#include "queries/DeliveryHosts.h"
#include "queries/WindowMessages.h"
#include "report/Events.h"
#include "toolkit/Markup.h"
#include "toolkit/Window.h"
#include "ui/InstallUIMainWnd.h"
#include "ui/TextFormat.h"

namespace ui {

// Does nothing, and does not tell the presenter, unless both controls exist. The value may go down
// as well as up here; OnMessage makes sure that progress reports only raise it.
void InstallUIMainWnd::SetProgress(int value) {
    if (!window_->HasControl("install_label") || !window_->HasControl("install_progress")) return;
    window_->SetText("install_label", FormatTemplate(progressTemplate_, static_cast<double>(value)));
    window_->SetProgressValue("install_progress", value);
    ui_.presenter.OnProgress(value);
}

void InstallUIMainWnd::OnTimer(int id) {
    const int value = window_->GetProgressValue("install_progress");
    switch (id) {
        case kCarouselTimer:
            if (carousel_) carousel_->Next();
            break;
        case kQueryTimer:
            if (value >= 5) window_->StopTimer(kQueryTimer);
            else SetProgress(value + 1);
            break;
        case kVerifyTimer:
            if (session_.installing.load() == 1 || value + 1 > 90) window_->StopTimer(kVerifyTimer);
            else SetProgress(value + 1);
            break;
        case kInstallerTimer:
            if (session_.installFinished.load() != 0 || value + 1 >= 100) window_->StopTimer(kInstallerTimer);
            else SetProgress(value + 1);
            break;
        case kAutoInstallTimer:
            window_->StopTimer(kAutoInstallTimer);
            if (FuntionImpl::IsAutoRun()) Press("install_btn");
            break;
        case kWelcomeTimer: TellWelcome(); break;
        case kAutoRetryTimer:
            window_->StopTimer(kAutoRetryTimer);
            if (FuntionImpl::IsAutoRun()) Press("retry_btn");
            break;
        default: break;
    }
}

void InstallUIMainWnd::StartInstallerTimer() {
    // The period grows with the input size: 143360000 bytes give 2000, then 200, then a period of
    // 800 for each step. The nine steps from 90 to 99 then take 7200.
    const int period = static_cast<int>(install::InstallerInputBytes(session_) / 71680 / 10 * 4);
    window_->StartTimer(kInstallerTimer, period);
}

// The common end of every outcome. Setting closeState_ to 1 lets CloseButtonRule close without
// asking. The failure cases call ShowFailureView first, so the right layout is in place when the
// page changes.
void InstallUIMainWnd::EnterResult(const std::string& view) {
    window_->StopTimer(kCarouselTimer);
    window_->SelectPage("main_tablayout", 0);
    closeState_ = 1;
    TellView(view);
}

// Only switches the controls; EnterResult must follow to complete the change. In an automatic run
// it also arms the retry, which presses the button after one tick of 1000.
void InstallUIMainWnd::ShowFailureView() {
    window_->SetVisible("layout_install_ok", false);
    window_->SetVisible("layout_install_fail", true);
    window_->SetVisible("start_app", true);
    window_->SetVisible("text_startshortcut", false);
    if (FuntionImpl::IsAutoRun()) window_->StartTimer(kAutoRetryTimer, 1000);
}

void InstallUIMainWnd::OnMessage(int message, int64_t wparam) {
    switch (message) {
        case kMsgInvoke: calls_.RunQueued(); return;
        case kMsgQueryTimer:
            if (wparam != 0) window_->StartTimer(kQueryTimer, 2000);
            else window_->StopTimer(kQueryTimer);
            return;
        case kMsgPresent:
            // A window hidden on purpose (a confirmed cancel, the product's
            // start) stays hidden; a minimised one comes back.
            if (window_->State().shown) {
                window_->RestoreWindow();
                window_->ShowWindow(true);
            } else {
                LOG(INFO) << " Present request while the window is hidden";
            }
            ui_.presenter.OnPresentRequest();
            return;
        case MSG_BANNERS_READY:
            if (carousel_) carousel_->RefreshImages();
            return;
        case MSG_CLEAR_PACKAGE:
            if (session_.HasFiles()) session_.Files().DeletePackageFiles();
            return;
        case MSG_DOWNLOAD_FAILED: {
            const install::OutcomeRow& row = install::OutcomeOfMessage(message, wparam);
            if (row.outcome == install::Outcome::CdnFailed) FuntionImpl::AddRequestTooMuchTimes(session_.Config());
            host_.ShowMessageBox(row.box, true);
            report::events::DownFail(ui_.events, session_.retry.load());
            ShowFailureView();
            EnterResult("failure");
            return;
        }
        case MSG_DOWNLOAD_ONLY_DONE:
            SetProgress(100);
            FuntionImpl::SetProductLanguage(session_.Config(), session_.Language());
            EnterResult("finish");
            return;
        case MSG_VERIFY_STARTED:
            SetProgress(80);
            window_->StartTimer(kVerifyTimer, 2000);
            return;
        case MSG_INSTALLER_STARTED:
            window_->StopTimer(kVerifyTimer);
            SetProgress(90);
            StartInstallerTimer();
            return;
        case MSG_INSTALL_TIMEOUT:
            ShowFailureView();
            host_.ShowMessageBox(install::OutcomeOfMessage(message, wparam).box, true);
            EnterResult("failure");
            return;
        case MSG_INSTALL_FINISHED:
            window_->SetVisible("start_app", true);
            window_->SetVisible("text_startshortcut", false);
            EnterResult("finish");
            return;
        case MSG_PACKAGE_CHECK_FAILED:
            host_.ShowMessageBox(install::OutcomeOfMessage(message, wparam).box, true);
            ShowFailureView();
            EnterResult("failure");
            return;
        case MSG_INSTALL_ABORTED:
            ShowFailureView();
            EnterResult("failure");
            return;
        case MSG_INSTALLER_FAILED:
            // The installer ran and failed: the failure view, as for a failed
            // download; no box of the skin names this cause.
            LOG(INFO) << " Installer failed, status " << wparam;
            window_->StopTimer(kInstallerTimer);
            ShowFailureView();
            EnterResult("failure");
            return;
        case MSG_PROGRESS:
            if (window_->GetProgressValue("install_progress") < wparam) SetProgress(static_cast<int>(wparam));
            return;
        case MSG_AUTO_START: Press("start_app"); return;
        default: return;
    }
}

// Hands the presenter the view's name and its title as plain text; a view name not listed gets an
// empty title. The running title is built from the template at 0, whatever the label shows.
void InstallUIMainWnd::TellView(const std::string& view) {
    std::string title;
    if (view == "welcome") title = window_->GetText("install_btn");
    else if (view == "running") title = FormatTemplate(progressTemplate_, 0);
    else if (view == "finish") title = window_->GetText("label_install_ok");
    else if (view == "failure") title = window_->GetText("label_install_fail");
    ui_.presenter.OnView(view, toolkit::MarkupToPlainText(title));
}

}  // namespace ui
