#pragma once
#include <optional>
#include <string>

#include "config/LabelSource.h"
#include "toolkit/WindowView.h"

namespace ui {

// The window's labels as the configuration reads them. Window thread only,
// like the view it reads.
class WindowLabels final : public config::LabelSource {
public:
    explicit WindowLabels(const toolkit::WindowView& view) : view_(view) {}

    std::optional<std::string> Text(const std::string& name) const override {
        if (!view_.HasControl(name)) return std::nullopt;
        return view_.GetText(name);
    }

private:
    const toolkit::WindowView& view_;
};

}  // namespace ui
