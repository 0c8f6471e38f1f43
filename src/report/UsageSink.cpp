#include "report/UsageSink.h"

namespace report {

int RecordingSink::AddUserLog(const std::string& category, const std::string& action, const std::string& label,
                              bool wait) {
    // Members this kind has no argument for keep their defaults: step 0, toolkit false, empty
    // texts and map.
    Call c;
    c.kind = "event";
    c.category = category;
    c.action = action;
    c.label = label;
    c.wait = wait;
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(c));
    return 0;
}

int RecordingSink::AddUserLog_funnel(const std::string& eventType, const std::string& coreFuncName, int step,
                                     const std::string& category, const std::string& action, const std::string& label,
                                     bool wait, bool toolkit) {
    Call c;
    c.kind = "funnel";
    c.eventType = eventType;
    c.coreFuncName = coreFuncName;
    c.step = step;
    c.category = category;
    c.action = action;
    c.label = label;
    c.wait = wait;
    c.toolkit = toolkit;
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(c));
    return 0;
}

int RecordingSink::AddUserLog_funnelEx(const std::string& category, const std::string& action,
                                       const std::map<std::string, std::string>& values, bool wait, bool toolkit) {
    // The key and value overload of the base class also ends here, as a map with one entry.
    Call c;
    c.kind = "funnelEx";
    c.category = category;
    c.action = action;
    c.values = values;
    c.wait = wait;
    c.toolkit = toolkit;
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(c));
    return 0;
}

// Hands out a copy made under the lock, so the caller can walk it while other threads go on
// recording.
std::vector<RecordingSink::Call> RecordingSink::Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

bool RecordingSink::HasEvent(const std::string& category, const std::string& action, const std::string& label) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Call& c : calls_)
        if (c.kind == "event" && c.category == category && c.action == action && c.label == label) return true;
    return false;
}

bool RecordingSink::HasEvent(const std::string& action, const std::string& label) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Call& c : calls_)
        if (c.kind == "event" && c.action == action && c.label == label) return true;
    return false;
}

void RecordingSink::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

}  // namespace report
