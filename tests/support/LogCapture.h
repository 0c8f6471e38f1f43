/*
 * Records log messages in a process-wide list so that tests can ask what was logged. The logging
 * library builds the nested sink itself, which is why the list and its mutex are static rather
 * than members; two live captures would therefore share, and clear, the same lines. Queries work
 * on a copy taken under the mutex.
 */
#pragma once
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "log/Log.h"

namespace support {

// Collects every message of the program's log, from any thread, while it
// lives. Header-only: each test program gets its own sink.
class LogCapture {
public:
    LogCapture() {
        // Lines of an earlier capture go before the sink is installed; the other order could drop
        // messages logged in between.
        Clear();
        el::Helpers::installLogDispatchCallback<Sink>(kId);
    }
    ~LogCapture() { el::Helpers::uninstallLogDispatchCallback<Sink>(kId); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void Clear() {
        std::lock_guard<std::mutex> lock(Mutex());
        Store().clear();
    }
    std::vector<std::string> Lines() const {
        std::lock_guard<std::mutex> lock(Mutex());
        return Store();
    }
    // Lines equal to line.
    size_t CountLines(const std::string& line) const {
        const auto lines = Lines();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
    }
    bool HasLine(const std::string& line) const { return CountLines(line) > 0; }
    // Lines that contain text.
    size_t CountContaining(const std::string& text) const {
        // Searching a copy keeps logging threads from waiting; an empty text matches each line, as
        // find then returns 0.
        const auto lines = Lines();
        return static_cast<size_t>(std::count_if(
            lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }

private:
    static constexpr const char* kId = "support-log-capture";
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

}  // namespace support
