#include "app/WindowMode.h"

#include "app/BackendLoader.h"
#include "config/CConfigure.h"
#include "toolkit/Window.h"
#include "ui/InstallUIMainWnd.h"

namespace app {

namespace {
enum PassiveStep { kInstall = 1, kClose = 2, kStart = 3, kRefused = 4 };
}  // namespace

std::optional<std::string> WindowShell::BrowseForFolder() {
    if (preset_) {
        std::optional<std::string> folder = std::move(preset_);
        preset_.reset();
        return folder;
    }
    if (main_ == nullptr) return ChooseFolderOnScreen(nullptr, std::string());
    // From the path the window shows, chosen or still the default.
    std::string start = main_->Session().ChosenPath().value_or(std::string());
    if (start.empty() && main_->GetWindow() != nullptr) start = main_->GetWindow()->GetText("install_file_path_edit");
    return ChooseFolderOnScreen(main_->GetWindow(), main_->Config().GetSoftwareName(), start);
}

void PassiveDriver::After(int id, int ms) {
    if (main_ != nullptr && main_->GetWindow() != nullptr) main_->GetWindow()->StartTargetTimer(this, id, ms);
}

void PassiveDriver::Begin(ui::InstallUIMainWnd& window) {
    main_ = &window;
    After(kInstall, pauseMs_);
}

void PassiveDriver::OnView(const std::string& view, const std::string&) {
    view_ = view;
    if (view == "failure") After(kClose, pauseMs_ * 2);
    if (view == "finish" && main_ != nullptr && main_->Config().GetNeedStartFlag() != 1) After(kStart, pauseMs_);
}

void PassiveDriver::OnTimer(int id) {
    if (main_ == nullptr) return;
    main_->GetWindow()->StopTargetTimer(this, id);
    if (id == kInstall) {
        view_.clear();
        main_->Press("install_btn");
        // The start's checks answered with a box and the window stayed on its
        // page: nobody is there to change the choice, so the run ends.
        if (view_.empty()) After(kRefused, pauseMs_ * 2);
    } else if (id == kRefused) {
        main_->GetWindow()->CloseWindow(0);
    } else if (id == kClose) {
        main_->Press("closebtn");
    } else if (id == kStart) main_->Press("start_app");
}

}  // namespace app
