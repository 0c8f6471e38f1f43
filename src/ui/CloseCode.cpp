/*
 * Maps the selected pages, the progress value and the failure panel to a close code and stage; a
 * page combination it does not know gives an empty pair.
 */
#include "ui/CloseCode.h"

#include "toolkit/WindowView.h"

namespace ui {

std::pair<std::string, std::string> CloseCodeOf(const toolkit::WindowView& window, bool productStartAttempted) {
    if (!window.HasControl("main_tablayout") || !window.HasControl("page_layout")) return {};
    const int main = window.GetSelectedPage("main_tablayout");
    const int page = window.GetSelectedPage("page_layout");
    if (main == 0 && page == 0) return {"close01", "BeforeDownload"};
    if (main == 1) {
        if (!window.HasControl("install_progress")) return {};
        const int value = window.GetProgressValue("install_progress");
        // 79 is still Downloading, 80 to 90 are Md5Check, 91 is Installing.
        if (value < 80) return {"close02", "Downloading"};
        if (value <= 90) return {"close04", "Md5Check"};
        return {"close03", "Installing"};
    }
    if (main == 0 && page == 1) {
        // A visible failure wins over an attempted product start.
        if (window.IsVisible("layout_install_fail")) return {"close05", "Installing"};
        if (productStartAttempted) return {"close07", "Starting"};
        return {"close06", "Installing"};
    }
    return {};
}

}  // namespace ui
