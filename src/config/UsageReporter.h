#pragma once
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace config {

// What every subsystem calls to queue usage events. The real reporter
// (CSingleUserLog) installs itself with SetUsageReporter; until then calls go
// to a recording stand-in so nothing is lost in tests.
class IUsageReporter {
public:
    virtual ~IUsageReporter() = default;
    virtual int AddUserLog(const std::string& category, const std::string& action,
                           const std::string& label, bool wait = false) = 0;
    virtual int AddUserLog_funnel(const std::string& eventType, const std::string& coreFuncName, int step,
                                  const std::string& category, const std::string& action,
                                  const std::string& label, bool wait = false, bool toolkit = false) = 0;
    virtual int AddUserLog_funnelEx(const std::string& category, const std::string& action,
                                    const std::map<std::string, std::string>& values, bool wait = false,
                                    bool toolkit = false) = 0;
    int AddUserLog_funnelEx(const std::string& category, const std::string& action, const std::string& key,
                            const std::string& value, bool wait = false, bool toolkit = false) {
        return AddUserLog_funnelEx(category, action, std::map<std::string, std::string>{{key, value}}, wait,
                                   toolkit);
    }
};

// Records every call; thread-safe.
class RecordingReporter final : public IUsageReporter {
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
    using IUsageReporter::AddUserLog_funnelEx;

    std::vector<Call> Calls() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

IUsageReporter& UsageReporter();
// Not owned; nullptr restores the built-in recording stand-in.
void SetUsageReporter(IUsageReporter* reporter);
RecordingReporter& DefaultRecordingReporter();

}  // namespace config
