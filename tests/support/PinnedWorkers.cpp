// OI_TEST_WORKERS=N runs a test program as if the machine's processors gave
// the download engine N workers, so a many-processor machine's count can be
// tried on any machine. Tests whose result depends on the count set their own.
#include <cstdlib>

#include "download/DownloadTuning.h"

namespace {
const bool kPinned = [] {
    const char* workers = std::getenv("OI_TEST_WORKERS");
    if (workers != nullptr) PinDefaultThreadCount(std::atoi(workers));
    return true;
}();
}  // namespace
