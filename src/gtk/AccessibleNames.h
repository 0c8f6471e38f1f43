#pragma once
#include <string>

namespace toolkit {
class Control;
class WindowBase;
}  // namespace toolkit

namespace gtkui {

// What a screen reader says for a drawn control (part -1) or one of its
// parts (a link of a text, an item of a list): a name given by the skin or
// the language ("accname", with an option's place in its group for "%1"
// and the group's size for "%2"), the text of the label that names it
// ("labelledby"), else its own visible text. Never a layout's id.
std::string AccessibleName(const toolkit::WindowBase& window, const toolkit::Control& control, int part);
// The control named by control's "labelledby", when shown; else null.
toolkit::Control* LabelOf(const toolkit::WindowBase& window, const toolkit::Control& control);
// The text a control shows, without markup and trimmed.
std::string PlainText(const toolkit::Control& control);
// What a message box says: its shown texts that are no buttons, in order.
std::string BoxDescription(const toolkit::WindowBase& window);

}  // namespace gtkui
