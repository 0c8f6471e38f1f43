#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "config/Log.h"

namespace reporttest {

// Collects every message of the program's log while it lives.
class LogCapture {
public:
    LogCapture() {
        {
            std::lock_guard<std::mutex> lock(Mutex());
            Store().clear();
        }
        el::Helpers::installLogDispatchCallback<Sink>("reporttest-capture");
    }
    ~LogCapture() { el::Helpers::uninstallLogDispatchCallback<Sink>("reporttest-capture"); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Lines() const {
        std::lock_guard<std::mutex> lock(Mutex());
        return Store();
    }
    int Count(const std::string& line) const {
        int n = 0;
        for (const auto& l : Lines()) n += l == line;
        return n;
    }

private:
    class Sink : public el::LogDispatchCallback {
    protected:
        void handle(const el::LogDispatchData* data) override {
            std::lock_guard<std::mutex> lock(Mutex());
            Store().push_back(data->logMessage()->message());
        }
    };
    static std::mutex& Mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& Store() {
        static std::vector<std::string> lines;
        return lines;
    }
};

}  // namespace reporttest
