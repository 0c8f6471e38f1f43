/*
 * Checks how stopping a service turns systemctl's answers into result codes, and how product ids
 * map to service names. The first test writes a shell script that plays systemctl into a fresh
 * folder, steers it with small files beside it, and reads its call log to see whether a stop was
 * sent. The second test uses an in-memory fake and touches no process.
 */
#include "platform/ServiceControl.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "fakes/FakeOs.h"
#include "fakes/FakeServiceControl.h"
#include "platform/Clock.h"
#include "platform/Environment.h"

namespace {
namespace fs = std::filesystem;

// A stand-in for systemctl that answers from files beside it and records its calls.
const char* kFakeSystemctl = R"SH(#!/bin/sh
dir=$(dirname "$0")
echo "$*" >> "$dir/calls.log"
if [ -f "$dir/no-manager" ]; then echo "System has not been booted with systemd as init system" >&2; exit 1; fi
case "$*" in
  "show --property Version --value") echo 252; exit 0 ;;
  "show --property LoadState --value "*) cat "$dir/load"; exit "$(cat "$dir/load-rc")" ;;
  "show --property ActiveState --value "*) cat "$dir/active"; exit "$(cat "$dir/active-rc")" ;;
  "stop --no-ask-password "*)
    if [ -f "$dir/stop-fails" ]; then echo "Access denied" >&2; exit 4; fi
    echo inactive > "$dir/active"; exit 0 ;;
esac
exit 1
)SH";

// Adds no newline. Writing an empty text still creates the file, which is enough for the script's
// -f tests.
void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::trunc) << text; }

// A missing file reads as empty, which the "no systemctl at all" row relies on: the script never
// runs there, so there is no call log.
std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Codes: 0 for stopped or not running, 1 for no usable manager, 2 for a unit that is missing or
// cannot be opened, 3 for an unreadable state, 4 for a refused stop.
TEST(ServiceControlTest, MapsSystemctlAnswersOntoTheCodes) {
    struct Row {
        const char* what;
        const char* load;
        int loadRc;
        const char* active;
        int activeRc;
        bool noManager, stopFails, noSystemctl;
        int code;
        // Whether a stop request must show up in the call log, whatever its outcome.
        bool stopSent;
    };
    // "no such unit" answers not-found with exit status 0, so the text has to be evaluated and not
    // just the status.
    const Row rows[] = {
        {"running service is stopped", "loaded", 0, "active", 0, false, false, false, 0, true},
        {"stopped service is not touched", "loaded", 0, "inactive", 0, false, false, false, 0, false},
        {"failed service is not touched", "loaded", 0, "failed", 0, false, false, false, 0, false},
        {"no service manager", "loaded", 0, "active", 0, true, false, false, 1, false},
        {"no systemctl at all", "loaded", 0, "active", 0, false, false, true, 1, false},
        {"no such unit", "not-found", 0, "inactive", 0, false, false, false, 2, false},
        {"unit cannot be opened", "", 1, "inactive", 0, false, false, false, 2, false},
        {"state cannot be read", "loaded", 0, "", 1, false, false, false, 3, false},
        {"stop refused", "loaded", 0, "active", 0, false, true, false, 4, true},
    };
    platform::LinuxEnvironment env;
    platform::SystemClock clock;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A new folder for each row, so flag files and the call log of one row cannot affect the
        // next.
        fakes::TempDir dir;
        const std::string systemctl = dir.path() + "/systemctl";
        Write(systemctl, kFakeSystemctl);
        ::chmod(systemctl.c_str(), 0755);
        // The script prints load and active as its answers and exits with the numbers in load-rc
        // and active-rc.
        Write(dir.path() + "/load", std::string(row.load) + "\n");
        Write(dir.path() + "/load-rc", std::to_string(row.loadRc));
        Write(dir.path() + "/active", std::string(row.active) + "\n");
        Write(dir.path() + "/active-rc", std::to_string(row.activeRc));
        if (row.noManager) Write(dir.path() + "/no-manager", "");
        if (row.stopFails) Write(dir.path() + "/stop-fails", "");

        platform::SystemdServiceControl control(env, clock, row.noSystemctl ? dir.path() + "/missing" : systemctl);
        EXPECT_EQ(control.StopService("CorvalightAgentService"), row.code);
        const std::string calls = Read(dir.path() + "/calls.log");
        // The newline pins the end of the arguments, so the unit name must match exactly, with the
        // .service suffix added to the bare name passed in. The script logs a call before it
        // answers, so a refused stop is found here too.
        EXPECT_EQ(calls.find("stop --no-ask-password CorvalightAgentService.service\n") != std::string::npos,
                  row.stopSent)
            << calls;
    }
}

// Id 105 returns the 3 planted for its service, while 6 has no entry and gets 0. Id 1207 has no
// service name, so it yields 0 without a stop call; that is why only two names are recorded.
TEST(ServiceControlTest, ProductServicesBySoftwareId) {
    fakes::FakeServiceControl services;
    services.results["CorvalightKeeperService"] = 3;
    EXPECT_EQ(platform::StopProductService(6), 0);
    EXPECT_EQ(platform::StopProductService(105), 3);
    EXPECT_EQ(platform::StopProductService(1207), 0);
    EXPECT_EQ(services.Stopped(), (std::vector<std::string>{"CorvalightAgentService", "CorvalightKeeperService"}));
    EXPECT_EQ(platform::ProductServiceName(1207), "");
}

}  // namespace
