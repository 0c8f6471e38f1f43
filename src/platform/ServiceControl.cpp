#include "platform/ServiceControl.h"

#include "log/Log.h"
#include "platform/Clock.h"
#include "platform/Os.h"
#include "platform/Processes.h"
#include "text/Text.h"

namespace platform {

namespace {
constexpr int64_t kShowTimeoutMs = 10'000;
constexpr int64_t kStopTimeoutMs = 120'000;
constexpr int64_t kPollMs = 100;
constexpr int64_t kStopWaitLimitMs = 30'000;

std::string Trim(const std::string& s) { return text::TrimEnd(s, "\n\r "); }

bool IsRunning(const std::string& state) { return state == "active" || state == "activating" || state == "reloading"; }

bool IsStopped(const std::string& state) { return state == "inactive" || state == "failed"; }
}  // namespace

SystemdServiceControl::SystemdServiceControl(const Environment& env, Clock& clock, std::string systemctl)
    : env_(env), clock_(clock), systemctl_(std::move(systemctl)) {}

int SystemdServiceControl::StopService(const std::string& name) {
    const std::string unit = name.find('.') == std::string::npos ? name + ".service" : name;
    auto show = [&](const char* property) {
        return RunCommand(env_, {systemctl_, "show", "--property", property, "--value", unit}, kShowTimeoutMs);
    };

    auto manager = RunCommand(env_, {systemctl_, "show", "--property", "Version", "--value"}, kShowTimeoutMs);
    if (!manager.started || manager.timedOut || manager.exitCode != 0) {
        LOG(INFO) << " Service manager unreachable: " << Trim(manager.output);
        return 1;
    }
    auto load = show("LoadState");
    const std::string loadState = Trim(load.output);
    if (load.timedOut || load.exitCode != 0 || loadState.empty() || loadState == "not-found") return 2;
    auto active = show("ActiveState");
    std::string state = Trim(active.output);
    if (active.timedOut || active.exitCode != 0 || state.empty()) return 3;

    if (IsRunning(state)) {
        auto stop = RunCommand(env_, {systemctl_, "stop", "--no-ask-password", unit}, kStopTimeoutMs);
        if (!stop.started || stop.timedOut || stop.exitCode != 0) {
            LOG(INFO) << " Service stop failed: " << unit << ", " << Trim(stop.output);
            return 4;
        }
    }
    // Poll while the state can be read, until it reads stopped.
    const int64_t until = clock_.NowMs() + kStopWaitLimitMs;
    for (;;) {
        auto now = show("ActiveState");
        state = Trim(now.output);
        if (now.timedOut || now.exitCode != 0 || state.empty() || IsStopped(state)) break;
        if (clock_.NowMs() >= until) break;
        clock_.SleepMs(kPollMs);
    }
    return 0;
}

std::string ProductServiceName(int softwareId) {
    if (softwareId == 6) return "CorvalightAgentService";
    if (softwareId == 105) return "CorvalightKeeperService";
    return {};
}

int StopProductService(int softwareId) {
    const std::string name = ProductServiceName(softwareId);
    if (name.empty()) return 0;
    return Os().serviceControl->StopService(name);
}

}  // namespace platform
