#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <json/json.h>

#include "config/CConfigure.h"
#include "download/DownloadTuning.h"
#include "fakes/FakeOs.h"
#include "log/Log.h"
#include "queries/QueryHost.h"
#include "support/LogCapture.h"
#include "support/SimServer.h"

namespace qtest {

// The sink every query of the tests reports to.
report::RecordingSink& Usage();

// The window as the queries see it: one configuration, a working folder, a
// language, a program path, and the posted messages recorded.
class RecordingHost final : public queries::QueryHost {
public:
    void PostWindowMessage(int message, int64_t wParam) override {
        std::lock_guard<std::mutex> lock(mutex_);
        posted_.emplace_back(message, wParam);
    }
    CConfigure& Config() override { return config; }
    std::string WorkFolder() const override { return workFolder; }
    int CurrentLanguage() const override { return language; }
    report::UsageSink& UsageEvents() override { return Usage(); }
    std::string ModulePath() const override { return modulePath.empty() ? QueryHost::ModulePath() : modulePath; }
    queries::SubProgramLists& SubPrograms() override { return subPrograms; }
    const queries::SubProgramLists& SubPrograms() const { return subPrograms; }

    std::vector<std::pair<int, int64_t>> Posted() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return posted_;
    }

    CConfigure config;
    std::string workFolder;
    int language = 0;
    std::string modulePath;
    queries::SubProgramLists subPrograms;

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<int, int64_t>> posted_;
};

// Collects the messages of the logger "default" while it lives; Has and
// Count look for lines that contain text.
class LogCapture : public support::LogCapture {
public:
    bool Has(const std::string& text) const { return CountContaining(text) > 0; }
    size_t Count(const std::string& text) const { return CountContaining(text); }
};

// Usage events of the recording stand-in as "category|action|label".
std::vector<std::string> Events();

std::string Base64(const std::string& text);

// A fake OS, the services simulator, and the test settings pointing every
// service at it (update server and data service through the test hosts).
// GET time-outs are shortened so a slow answer costs a fraction of a second.
class SimEnvironment {
public:
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer slows every request several times over, and on a
    // loaded machine a good answer could miss the normal builds' limit.
    static constexpr int64_t kShortTimeoutMs = 2500;
#else
    static constexpr int64_t kShortTimeoutMs = 700;
#endif

    SimEnvironment();
    // Rewrites the settings; extraSettings go into section "Settings",
    // endpoints replace or add keys of section "Endpoints".
    void WriteSettings(const std::string& extraSettings = "", const std::map<std::string, std::string>& endpoints = {});
    // A canned answer of path.
    void Answer(const std::string& path, const std::string& body, int status = 200, int count = 0, int delayMs = 0,
                bool close = false);
    Json::Value Requests(const std::string& path) { return sim.Requests(path); }

    fakes::FakeOs os;
    sim::SimServer sim;
    ScopedDownloadTuning tuning;
    RecordingHost host;
};

}  // namespace qtest
