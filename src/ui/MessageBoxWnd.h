#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/WindowHandler.h"
#include "ui/UiContext.h"

namespace toolkit {
class Window;
}

namespace ui {

// The installer's own modal message box for one kind (EnumMsgType). Lives on
// the thread that shows it; the box runs a nested loop of the window system.
class MessageBoxWnd final : public toolkit::WindowHandler {
public:
    static constexpr int kAutoRunTimer = 777;

    MessageBoxWnd(UiContext& ui, int kind, int language);
    ~MessageBoxWnd() override;

    // Texts put in place of markers of the description ("**1**" and "**2**"
    // of the no-space box); before DoModal.
    void FillMarkers(std::vector<std::pair<std::string, std::string>> fills) { fills_ = std::move(fills); }

    // Shows the box owned by owner (may be null) and runs it until closed.
    // Returns 1 or 2, 0 when the box ended otherwise or could not be made.
    int DoModal(toolkit::Window* owner);

    void OnNotify(const toolkit::Notification& notification) override;
    void OnTimer(int id) override;

private:
    void InitWindow();
    MessageBoxInfo FillTexts();
    void OnClick(const std::string& name);
    void PostClearPackage();
    void HideBoxAndOwner();

    UiContext& ui_;
    const int kind_;
    const int language_;
    toolkit::Window* owner_ = nullptr;
    std::unique_ptr<toolkit::Window> window_;
    // Answers handed out to the presenter check it before they act.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<std::pair<std::string, std::string>> fills_;
};

}  // namespace ui
