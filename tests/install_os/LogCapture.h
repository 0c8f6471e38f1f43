#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "config/Log.h"

namespace testlog {

// Collects the messages logged while it lives.
class LogCapture {
public:
    LogCapture() {
        el::Helpers::installLogDispatchCallback<Sink>(kId);
        Sink::Clear();
    }
    ~LogCapture() { el::Helpers::uninstallLogDispatchCallback<Sink>(kId); }
    std::vector<std::string> Lines() const { return Sink::Lines(); }
    bool Contains(const std::string& line) const {
        for (const auto& l : Lines())
            if (l == line) return true;
        return false;
    }

private:
    static constexpr const char* kId = "install_os_capture";
    class Sink : public el::LogDispatchCallback {
    public:
        static void Clear() {
            std::lock_guard<std::mutex> lock(mutex());
            lines().clear();
        }
        static std::vector<std::string> Lines() {
            std::lock_guard<std::mutex> lock(mutex());
            return lines();
        }

    protected:
        void handle(const el::LogDispatchData* data) override {
            std::lock_guard<std::mutex> lock(mutex());
            lines().push_back(data->logMessage()->message());
        }

    private:
        static std::mutex& mutex() {
            static std::mutex m;
            return m;
        }
        static std::vector<std::string>& lines() {
            static std::vector<std::string> l;
            return l;
        }
    };
};

}  // namespace testlog
