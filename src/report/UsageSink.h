#pragma once
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace report {

// Where usage events go. The reporter (CSingleUserLog) is the real one; the
// program calls it only through the named events of report/Events.h.
class UsageSink {
public:
    virtual ~UsageSink() = default;
    virtual int AddUserLog(const std::string& category, const std::string& action, const std::string& label,
                           bool wait = false) = 0;
    virtual int AddUserLog_funnel(const std::string& eventType, const std::string& coreFuncName, int step,
                                  const std::string& category, const std::string& action, const std::string& label,
                                  bool wait = false, bool toolkit = false) = 0;
    virtual int AddUserLog_funnelEx(const std::string& category, const std::string& action,
                                    const std::map<std::string, std::string>& values, bool wait = false,
                                    bool toolkit = false) = 0;
    int AddUserLog_funnelEx(const std::string& category, const std::string& action, const std::string& key,
                            const std::string& value, bool wait = false, bool toolkit = false) {
        return AddUserLog_funnelEx(category, action, std::map<std::string, std::string>{{key, value}}, wait, toolkit);
    }

    // The error funnels number their steps per sink; the lock is held over a
    // whole error so its start record always precedes its steps.
    struct ErrorFunnels {
        std::mutex mutex;
        bool flowSeen = false, toolkitSeen = false;
        int flowNext = 1, toolkitNext = 1;
    };
    ErrorFunnels& Funnels() { return funnels_; }

private:
    ErrorFunnels funnels_;
};

// Records every call; thread-safe. Tests hand it where the reporter goes.
class RecordingSink final : public UsageSink {
public:
    struct Call {
        std::string kind;  // "event", "funnel", "funnelEx"
        std::string eventType, coreFuncName;
        int step = 0;
        std::string category, action, label;
        std::map<std::string, std::string> values;
        bool wait = false, toolkit = false;
    };
    int AddUserLog(const std::string& category, const std::string& action, const std::string& label,
                   bool wait = false) override;
    int AddUserLog_funnel(const std::string& eventType, const std::string& coreFuncName, int step,
                          const std::string& category, const std::string& action, const std::string& label,
                          bool wait = false, bool toolkit = false) override;
    int AddUserLog_funnelEx(const std::string& category, const std::string& action,
                            const std::map<std::string, std::string>& values, bool wait = false,
                            bool toolkit = false) override;
    using UsageSink::AddUserLog_funnelEx;

    std::vector<Call> Calls() const;
    // Whether an analytics event of these fields was recorded (of any
    // category in the two-field form).
    bool HasEvent(const std::string& category, const std::string& action, const std::string& label) const;
    bool HasEvent(const std::string& action, const std::string& label) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

// Sends nothing (benchmarks, fuzz targets).
class NullSink final : public UsageSink {
public:
    int AddUserLog(const std::string&, const std::string&, const std::string&, bool) override { return 0; }
    int AddUserLog_funnel(const std::string&, const std::string&, int, const std::string&, const std::string&,
                          const std::string&, bool, bool) override {
        return 0;
    }
    int AddUserLog_funnelEx(const std::string&, const std::string&, const std::map<std::string, std::string>&, bool,
                            bool) override {
        return 0;
    }
    using UsageSink::AddUserLog_funnelEx;
};

}  // namespace report
