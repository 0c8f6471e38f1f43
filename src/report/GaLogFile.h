#pragma once
#include <chrono>
#include <string>

// The reporter's small state file "galog.json" in the working folder.
namespace report {

std::string GaLogPath(const std::string& workFolder);
// Is-new for the local date of now: 1 when the file is missing or holds
// another day (the file is then set to today, other members kept), else 0.
int UpdateGaLogDay(const std::string& workFolder, std::chrono::system_clock::time_point now);
// Stores "version", creating the file if needed. False when it cannot be written.
bool StoreGaLogVersion(const std::string& workFolder, const std::string& version);

}  // namespace report
