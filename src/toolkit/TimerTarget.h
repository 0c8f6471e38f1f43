#pragma once

namespace toolkit {

// Something that receives window timers of its own (a control, an animation),
// apart from the window's handler. It must stop its timers before it dies.
class TimerTarget {
public:
    virtual ~TimerTarget() = default;
    virtual void OnTimer(int id) = 0;
};

}  // namespace toolkit
