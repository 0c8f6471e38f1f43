#pragma once
#include <cstdint>

#include "toolkit/Notification.h"

namespace toolkit {

// What a window tells its controller. All calls come on the window thread.
class WindowHandler {
public:
    virtual ~WindowHandler() = default;
    virtual void OnNotify(const Notification& /*notification*/) {}
    // A window timer fired.
    virtual void OnTimer(int /*id*/) {}
    // A posted window message arrived.
    virtual void OnMessage(int /*message*/, int64_t /*wparam*/) {}
    // A close request reached the window; it is destroyed right after.
    virtual void OnClose(int /*result*/) {}
};

}  // namespace toolkit
