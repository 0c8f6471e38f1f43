// The resumable task file beside a download: read, then the plan checks the
// engine applies before trusting it.
#include <algorithm>
#include <string>

#include "FuzzSupport.h"
#include "download/CDownloadTaskManager.h"
#include "report/UsageSink.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string dir = fuzz::ScratchFolder();
    const std::string taskPath = dir + "/package.exe.xml";
    fuzz::WriteFile(taskPath, std::string_view(reinterpret_cast<const char*>(data), size));
    report::NullSink events;
    CDownloadTaskManager plan(events, "http://127.0.0.1:9/package.exe", dir + "/package.exe", taskPath);
    plan.readTaskFile();
    const int64_t length = plan.contentLength();
    int64_t covered = 0;
    bool contiguous = true;
    int64_t expected = 0;
    for (CTask* base : plan.allTasks()) {
        auto* t = static_cast<CDownloadTask*>(base);
        // Progress never leaves its own segment.
        FUZZ_CHECK(t->nextByte() >= t->startPos || t->endPos < t->startPos);
        if (t->endPos >= t->startPos) FUZZ_CHECK(t->nextByte() <= std::max(t->limit(), t->startPos));
        if (t->startPos != expected || t->endPos < t->startPos) contiguous = false;
        if (contiguous) {
            covered += t->limit() - t->startPos;
            expected = t->limit();
        }
    }
    // A plan that passes the engine's structural check covers the file exactly once.
    if (contiguous && !plan.allTasks().empty() && expected == length) FUZZ_CHECK(covered == length);
    return 0;
}
