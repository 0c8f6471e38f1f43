// galog.json in the working folder: read back on every start of a day.
#include <chrono>
#include <string>

#include "FuzzSupport.h"
#include "report/GaLogFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string folder = fuzz::ScratchFolder();
    const std::string path = report::GaLogPath(folder);
    const std::string input(reinterpret_cast<const char*>(data), size);
    fuzz::WriteFile(path, input);
    const auto now = std::chrono::system_clock::time_point(std::chrono::hours(24 * 20000));
    const int first = report::UpdateGaLogDay(folder, now);
    FUZZ_CHECK(first == 0 || first == 1);
    // Whatever was there, the day is recorded once and only once.
    FUZZ_CHECK(report::UpdateGaLogDay(folder, now) == 0);
    fuzz::WriteFile(path, input);
    FUZZ_CHECK(report::StoreGaLogVersion(folder, "2.5.0.0"));
    return 0;
}
