#pragma once
#include <string>

#include "support/SimServer.h"

namespace weblogtest {

// Test settings that point every reporting endpoint at the simulator, plus
// any extra "[Settings]" lines (e.g. "AutoRun=1").
inline std::string ReportingSettings(const sim::SimServer& server, const std::string& settingsLines = "") {
    std::string ini = "[Settings]\n" + settingsLines + "\n[Endpoints]\n";
    ini += "ServiceAddressFileUrl=" + server.Url("/downloads/service/softwarelog.txt") + "\n";
    ini += "UserServiceBaseUrl=" + server.Url("/default-user") + "\n";
    ini += "GeoCsvUrl=" + server.Url("/geo/csv") + "\n";
    ini += "DataCollectorUrl=" + server.Url("/collect") + "\n";
    ini += "TestCollectorUrl=" + server.Url("/collector") + "\n";
    ini += "Ga4CollectUrl=" + server.Url("/g/collect") + "\n";
    ini += "Ga4MeasurementId=G-TEST12345Z\n";
    return ini;
}

}  // namespace weblogtest
