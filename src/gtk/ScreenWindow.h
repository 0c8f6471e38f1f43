#pragma once
#include "gtk/Accessibility.h"
#include "toolkit/WindowBase.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _cairo cairo_t;

namespace gtkui {

class GtkWindowSystem;

// A borderless top-level GTK window showing a control tree. Pointer and
// keys go through WindowBase's router; painting is render's painter on the
// widget's cairo context (the screen's scale factor is the context's, so
// text and shapes are drawn at device pixels). Windows with a transparent
// background get an RGBA visual when the screen composites, else a shape
// taken from the painted alpha.
class ScreenWindow final : public toolkit::WindowBase {
public:
    ScreenWindow(GtkWindowSystem& system, toolkit::LayoutDocument document, toolkit::WindowHandler* handler);
    ~ScreenWindow() override;

    void ResizeWindow(int height) override;
    void CenterWindow() override;
    void ShowWindow(bool show) override;
    void MinimizeWindow() override;
    void CloseWindow(int result) override;
    void StartTimer(int id, int ms) override;
    void StopTimer(int id) override;
    void PostMessage(int message, int64_t wparam) override;

    toolkit::WindowState State() const override { return state_; }
    bool IsClosed() const override { return state_.closed; }
    void RestoreWindow() override;
    void EnableWindow(bool enabled) override;
    void StartTargetTimer(toolkit::TimerTarget* target, int id, int ms) override;
    void StopTargetTimer(toolkit::TimerTarget* target, int id) override;
    void StopTargetTimers(toolkit::TimerTarget* target) override;
    void Invalidate() override;
    void InvalidateLayout() override;
    void ForgetControl(const toolkit::Control* control) override;
    void SetProgressValue(const std::string& name, int value) override;

    // Keeps this window above its owner (message boxes, the waiting window).
    void SetOwner(toolkit::Window* owner) override;
    GtkWidget* Widget() const { return window_; }
    // The drawing surface; events injected here act as the user's.
    GtkWidget* Surface() const { return area_; }
    // The text entry that stands over an edit while it has the focus; null
    // until an edit first took the focus.
    GtkWidget* Entry() const { return entry_; }
    // The description of the drawn controls for assistive technologies.
    Accessibility& Access() { return access_; }

protected:
    void OnDropDown(toolkit::Combo& combo) override;
    void OnEditFocus(toolkit::Edit& edit) override;

private:
    friend class GtkWindowSystem;
    friend struct ScreenEvents;
    void DispatchClose(int result);
    // The window manager's close (Alt+F4, its close button).
    void CloseFromOutside();
    void Draw(cairo_t* cr);
    void UpdateShape();
    bool InCaption(toolkit::Point p) const;
    // The pointer's shape over what it is on: a hand over links and
    // buttons that ask for it, a text cursor over edits.
    void UpdateCursor();

    GtkWindowSystem& system_;
    const int id_;
    toolkit::WindowState state_;
    GtkWidget* window_ = nullptr;
    GtkWidget* fixed_ = nullptr;
    GtkWidget* area_ = nullptr;
    GtkWidget* entry_ = nullptr;
    toolkit::Edit* editing_ = nullptr;  // the edit the entry stands over
    bool composited_ = false;
    ScreenWindow* owner_ = nullptr;  // the window this one is kept above
    Accessibility access_{*this};
};

}  // namespace gtkui
