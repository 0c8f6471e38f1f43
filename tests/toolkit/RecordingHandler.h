/*
 * Turns the callbacks of a window into entries of one list, so a test can check calls of different
 * kinds in the order they came. Notifications, timers and messages are recorded first and then
 * passed to a hook if one is set; a close is only recorded.
 */
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "toolkit/WindowHandler.h"

namespace toolkit_test {

// Writes down everything a window tells its controller; optional hooks act on it.
class RecordingHandler : public toolkit::WindowHandler {
public:
    struct Event {
        std::string kind;  // "notify:<type>", "timer", "message", "close"
        std::string sender;
        // For a message, a is its number and b its wparam; a timer puts its id in a, a close its
        // result.
        int64_t a = 0, b = 0;
        int64_t at = 0;  // clock time of the call
        // The time takes part in the comparison, so an expected event needs the right clock value,
        // or 0 without a clock.
        bool operator==(const Event&) const = default;
    };

    // The clock is not owned and must outlive the handler's last callback.
    explicit RecordingHandler(const platform::Clock* clock = nullptr) : clock_(clock) {}

    void OnNotify(const toolkit::Notification& n) override {
        events.push_back({"notify:" + n.type, n.sender, n.wparam, n.lparam, Now()});
        if (onNotify) onNotify(n);
    }
    void OnTimer(int id) override {
        events.push_back({"timer", "", id, 0, Now()});
        if (onTimer) onTimer(id);
    }
    void OnMessage(int message, int64_t wparam) override {
        events.push_back({"message", "", message, wparam, Now()});
        if (onMessage) onMessage(message, wparam);
    }
    void OnClose(int result) override { events.push_back({"close", "", result, 0, Now()}); }

    // The kind must match in full, including the type after "notify:".
    std::vector<Event> Of(const std::string& kind) const {
        std::vector<Event> out;
        for (const auto& e : events) {
            if (e.kind == kind) out.push_back(e);
        }
        return out;
    }

    std::vector<Event> events;
    std::function<void(const toolkit::Notification&)> onNotify;
    std::function<void(int)> onTimer;
    std::function<void(int, int64_t)> onMessage;

private:
    int64_t Now() const { return clock_ != nullptr ? clock_->NowMs() : 0; }
    const platform::Clock* clock_;
};

}  // namespace toolkit_test
