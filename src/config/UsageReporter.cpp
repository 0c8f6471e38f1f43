/*
 * Hands out one process-wide usage sink: the pointer last set, or else a recorder built on first
 * use and never destroyed.
 */
#include "config/UsageReporter.h"

#include <atomic>

namespace config {

namespace {
std::atomic<IUsageReporter*> g_reporter{nullptr};
}

RecordingReporter& DefaultRecordingReporter() {
    static auto* r = new RecordingReporter();
    return *r;
}

IUsageReporter& UsageReporter() {
    IUsageReporter* r = g_reporter.load();
    return r ? *r : DefaultRecordingReporter();
}

void SetUsageReporter(IUsageReporter* reporter) { g_reporter.store(reporter); }

}  // namespace config
