#include "ui/MessageBoxWnd.h"

#include "config/TestSettings.h"
#include "install/Outcome.h"
#include "log/Log.h"
#include "queries/WindowMessages.h"
#include "toolkit/Notification.h"
#include "toolkit/Window.h"
#include "toolkit/WindowSystem.h"
#include "ui/LanguageFile.h"

namespace ui {

using namespace install;  // the box kinds

namespace {

// A key may be set although its button stays hidden: kinds 3 and 6 to 10 name a second text that
// only the presenter gets to see.
struct KindTexts {
    const char* description;
    const char* question;
    const char* first;
    const char* second;
    bool hideSecond;
};

// Language keys per kind; null = empty text. MsgNetFramework keeps its layout's texts.
const KindTexts kKinds[kMsgKindCount] = {
    {"ReplaceDesText", "ReplaceQueText", "ReplaceText", "CancelText", false},                     // 0
    {nullptr, nullptr, nullptr, nullptr, false},                                                  // 1
    {"CancelDesText", "CancelQueText", "ContinueText", "CancelText", false},                      // 2
    {"AppExistDesText", "AppExistQueText", "OkButtonText", "NoText", true},                       // 3
    {"PathErrorDesText", nullptr, "OkButtonText", nullptr, true},                                 // 4
    {nullptr, nullptr, nullptr, nullptr, false},                                                  // 5
    {"InstallRunTimeOutDesText", "InstallRunTimeOutQueText", "ConfirmText", "CancelText", true},  // 6
    {"MD5FailDesText", "MD5FailQueText", "ConfirmText", "CancelText", true},                      // 7
    {"UrlFailDexText", "UrlFailQueText", "ConfirmText", "CancelText", true},                      // 8
    {"InternetFailDesText", "InternetFailQueText", "ConfirmText", "CancelText", true},            // 9
    {"InternetTimeoutDesText", "InternetTimeoutQueText", "ConfirmText", "CancelText", true},      // 10
    {"NoEnoughSpaceDesText", nullptr, "OkButtonText", nullptr, true},                             // 11
    {"ClickShortcutToLaunchText", nullptr, "ConfirmText", nullptr, true},                         // 12
    {nullptr, nullptr, nullptr, nullptr, false},                                                  // 13
    {"NotSupportCountryText", nullptr, "ConfirmText", nullptr, true},                             // 14
};

bool KindIn(int kind, std::initializer_list<int> kinds) {
    for (int k : kinds)
        if (k == kind) return true;
    return false;
}

}  // namespace

MessageBoxWnd::MessageBoxWnd(UiContext& ui, int kind, int language) : ui_(ui), kind_(kind), language_(language) {}

MessageBoxWnd::~MessageBoxWnd() { *alive_ = false; }

int MessageBoxWnd::DoModal(toolkit::Window* owner) {
    owner_ = owner;
    window_ = ui_.system.CreateWindow(kind_ == MsgNetFramework ? "MessageBox_down.xml" : "MessageBox.xml", this);
    if (!window_) return 0;
    if (owner_ != nullptr) {
        owner_->RestoreWindow();
        window_->SetOwner(owner_);
    }
    InitWindow();
    ApplyAccessibleNames(*window_, ui_.system.Package(), language_);
    window_->CenterWindow();
    window_->ShowWindow(true);
    // Enter and Space answer with the first button, as on the desktop's own boxes.
    window_->FocusControl("btn_yes");
    if (owner_ != nullptr) owner_->EnableWindow(false);
    ui_.system.RunModal([this] { return window_->IsClosed(); });
    if (owner_ != nullptr) owner_->EnableWindow(true);
    const int result = window_->IsClosed() ? window_->State().result : 0;
    *alive_ = false;
    window_.reset();
    return result;
}

void MessageBoxWnd::InitWindow() {
    LOG(INFO) << " Error Msg Box Tip: " << kind_;
    MessageBoxInfo info;
    info.kind = kind_;
    if (kind_ != MsgNetFramework) {
        info = FillTexts();
    } else {
        info.description = window_->GetText("msg_describe");
        info.question = window_->GetText("msg_question");
        info.firstButton = window_->GetText("btn_yes");
        info.secondButtonShown = false;
    }
    const bool secondShown = window_->HasControl("btn_no") && window_->IsVisible("btn_no");
    if (FuntionImpl::IsAutoRun() && !secondShown) window_->StartTimer(kAutoRunTimer, 1000);
    else if (ui_.passive) window_->StartTimer(kAutoRunTimer, ui_.passiveDelayMs);

    std::weak_ptr<bool> alive = alive_;
    ui_.presenter.OnMessageBox(info, [this, alive](int button) {
        auto token = alive.lock();
        if (token && *token) OnClick(button == 2 ? "btn_no" : "btn_yes");
    });
}

MessageBoxInfo MessageBoxWnd::FillTexts() {
    MessageBoxInfo info;
    info.kind = kind_;
    const KindTexts texts = kind_ >= 0 && kind_ < kMsgKindCount ? kKinds[kind_] : KindTexts{};
    auto entries = ReadLanguageGroup(ui_.system.Package(), language_, "message_page");
    auto read = [&](const char* key) -> std::string {
        return key != nullptr && entries ? FindEntry(*entries, key) : std::string();
    };
    info.description = read(texts.description);
    for (const auto& [marker, value] : fills_)
        for (size_t at = info.description.find(marker); at != std::string::npos;
             at = info.description.find(marker, at + value.size()))
            info.description.replace(at, marker.size(), value);
    info.question = read(texts.question);
    info.firstButton = read(texts.first);
    info.secondButton = read(texts.second);
    if (kind_ == MsgCancel) window_->SetVisible("iconimage", false);
    if (kind_ == MsgNotSupportCountry)
        if (toolkit::Control* icon = window_->Find("iconimage")) icon->SetBkImage("skin\\message_exclamation.png");
    if (texts.hideSecond) window_->SetVisible("btn_no", false);
    info.secondButtonShown = !texts.hideSecond;
    window_->SetText("btn_yes", info.firstButton);
    window_->SetText("btn_no", info.secondButton);
    window_->SetText("msg_describe", info.description);
    window_->SetText("msg_question", info.question);
    return info;
}

void MessageBoxWnd::OnNotify(const toolkit::Notification& notification) {
    if (notification.type == "click") OnClick(notification.sender);
}

void MessageBoxWnd::OnTimer(int id) {
    if (id != kAutoRunTimer) return;
    // Stopped first so that one timer gives one answer, not a repeated one.
    window_->StopTimer(kAutoRunTimer);
    if (FuntionImpl::IsAutoRun() || ui_.passive) OnClick("btn_yes");
}

void MessageBoxWnd::PostClearPackage() {
    if (owner_ != nullptr) owner_->PostMessage(MSG_CLEAR_PACKAGE, 0);
}

void MessageBoxWnd::HideBoxAndOwner() {
    window_->ShowWindow(false);
    if (owner_ != nullptr) owner_->ShowWindow(false);
}

void MessageBoxWnd::OnClick(const std::string& name) {
    if (!window_ || window_->State().closeRequested) return;
    int result = 0;
    if (name == "closebtn") {
        if (KindIn(kind_, {MsgInstallRunTimeOut, MsgMd5Fail})) PostClearPackage();
        result = kind_ == MsgCancel ? 1 : 2;
    } else if (name == "minbtn") {
        window_->MinimizeWindow();
        return;
    } else if (name == "btn_yes") {
        if (kind_ == MsgUnused1) HideBoxAndOwner();
        if (KindIn(kind_, {MsgInstallRunTimeOut, MsgMd5Fail})) PostClearPackage();
        result = 1;
    } else if (name == "btn_no") {
        result = 2;
        if (KindIn(kind_, {MsgUrlFail, MsgInternetFail, MsgInternetTimeout}) && owner_ != nullptr)
            owner_->CloseWindow(0);
        if (KindIn(kind_, {MsgInstallRunTimeOut, MsgMd5Fail})) {
            PostClearPackage();
            result = 1;
        }
        if (kind_ == MsgCancel) HideBoxAndOwner();
    } else {
        return;
    }
    window_->CloseWindow(result);
}

}  // namespace ui
