#pragma once
#include <optional>
#include <string>

typedef struct _GtkWidget GtkWidget;

namespace toolkit {
class Combo;
}

namespace gtkui {

class ScreenWindow;

// The drop-down list of a combo: a popup of the combo's "dropboxsize" (as
// wide as the combo, as high as its items when unset) that GTK places below
// it (above when there is no room), with the combo's item colours and font,
// a border, and a scroll bar that stays while the items overflow.
// It holds the pointer and keyboard while open; a press outside or Escape
// closes it. Choosing an item selects it and raises "itemselect" as the
// headless ChooseItem does. Window thread only.
class ComboPopup {
public:
    static void Open(ScreenWindow& window, toolkit::Combo& combo);
    // Closes the list of that window, if one is open.
    static void CloseFor(const ScreenWindow& window);
    static bool IsOpen(const ScreenWindow& window);
    // The open list's window, or null.
    static GtkWidget* Widget();
};

// The folder picker over owner (the desktop's portal inside sandboxes),
// opened in the nearest folder of start that exists, no larger than the
// monitor's work area; a path typed into its location is taken as it is.
// Nothing when cancelled. Runs a nested loop.
std::optional<std::string> ChooseFolder(ScreenWindow* owner, const std::string& title, const std::string& start = {});
// The nearest existing folder of path: itself, or the first parent that
// is one; empty when none is (a relative path's).
std::string NearestFolder(const std::string& path);

}  // namespace gtkui
