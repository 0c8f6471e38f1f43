#pragma once
#include <string>
#include <utility>

namespace toolkit {
class WindowView;
}

namespace ui {

// Close code and stage of the view the user leaves ("close01",
// "BeforeDownload"...), read from the main window's pages and progress;
// empty when the layout lacks them.
std::pair<std::string, std::string> CloseCodeOf(const toolkit::WindowView& window, bool productStartAttempted);

}  // namespace ui
