#pragma once
#include <optional>
#include <string>

namespace toolkit {
class Combo;
}

namespace gtkui {

class ScreenWindow;

// The drop-down list of a combo: a borderless popup of the combo's
// "dropboxsize" (as wide as the combo, as high as its items when unset)
// below it, with the combo's item colours. Choosing an item selects it and
// raises "itemselect" as the headless ChooseItem does.
class ComboPopup {
public:
    static void Open(ScreenWindow& window, toolkit::Combo& combo);
};

// The desktop's folder picker (a portal inside sandboxes); nothing when
// cancelled. Runs a nested loop.
std::optional<std::string> ChooseFolder(ScreenWindow* owner, const std::string& title);

}  // namespace gtkui
