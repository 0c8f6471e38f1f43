#pragma once
#include <memory>
#include <string>

#include "toolkit/Button.h"
#include "toolkit/Control.h"
#include "toolkit/ControlFactory.h"
#include "toolkit/Progress.h"

namespace ui {

// The finish and failure marks ("logo_install_ok", "logo_install_fail").
class CControlExUI : public toolkit::Control {
public:
    std::string_view GetClass() const override { return "ControlExUI"; }
    bool HasInterface(std::string_view name) const override {
        return name == "ControlEx" || toolkit::Control::HasInterface(name);
    }
    // The tick or the cross over the disc, 6 pixels wide in the border colour.
    void PaintOver(toolkit::Canvas& canvas, const toolkit::Rect& rect) override;
};

// The settings chevron ("install_setting") and the carousel dots.
class COptionExUI : public toolkit::Option {
public:
    std::string_view GetClass() const override { return "OptionExUI"; }
    bool HasInterface(std::string_view name) const override {
        return name == "OptionEx" || toolkit::Option::HasInterface(name);
    }
    // The settings chevron, pointing up while the panel is open.
    void PaintOver(toolkit::Canvas& canvas, const toolkit::Rect& rect) override;
    // A dot that is not selected is a small rounded square in the middle.
    void PaintBkColor(toolkit::Canvas& canvas, const toolkit::Rect& rect, toolkit::Color color) override;
};

// Where the moving sheen sits, relative to the bar, in unscaled pixels.
struct SheenRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const SheenRect&) const = default;
};

// The progress bar with a sheen sweeping through its filled part.
class CProgressExUI : public toolkit::Progress {
public:
    static constexpr int kSheenTimer = 1697;
    static constexpr int kSheenPeriodMs = 100;

    ~CProgressExUI() override;
    std::string_view GetClass() const override { return "ProgressExUI"; }
    bool HasInterface(std::string_view name) const override {
        return name == "ProgressEx" || toolkit::Progress::HasInterface(name);
    }
    void SetAttribute(const std::string& name, const std::string& value) override;
    void OnTimer(int id) override;
    void PaintOver(toolkit::Canvas& canvas, const toolkit::Rect& rect) override;

    const std::string& SheenImagePath() const { return sheenPath_; }
    const SheenRect& Sheen() const { return sheen_; }

    // One paint's sheen step for a bar of that size (device pixels) and the
    // display scale in percent; the painter loads the sheen image and passes
    // its size (0 when it cannot be loaded). Starts the sweep timer on the
    // first call with an image; answers where to draw which part of the
    // image, or a zero source size when nothing is drawn this time.
    struct Draw {
        SheenRect dest;
        int sourceWidth = 0, sourceHeight = 0;
    };
    Draw PaintSheen(int imageWidth, int imageHeight, int barWidth, int barHeight, int scalePercent);

private:
    std::string sheenPath_;
    bool sheenLoaded_ = false;
    int imageWidth_ = 0, imageHeight_ = 0;
    SheenRect sheen_;
};

// "CControlExUI", "COptionExUI" and "CProgressExUI" for the layouts' tags.
void RegisterProgramControls(toolkit::ControlFactory& factory);

}  // namespace ui
