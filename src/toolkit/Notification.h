#pragma once
#include <cstdint>
#include <string>

namespace toolkit {

class Control;

// A control's notification to its window's handler.
struct Notification {
    std::string type;            // "click", "selectchanged", "itemselect", "link", ...
    std::string sender;          // the sender's control name
    Control* control = nullptr;  // the sender; valid during the dispatch only
    int64_t wparam = 0;          // "link": link index; "itemselect": new item index
    int64_t lparam = 0;          // "itemselect": previous item index
};

}  // namespace toolkit
