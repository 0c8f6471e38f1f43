#pragma once
#include "report/UsageSink.h"

namespace config {

using IUsageReporter = report::UsageSink;
using RecordingReporter = report::RecordingSink;

IUsageReporter& UsageReporter();
// Not owned; nullptr restores the built-in recording stand-in.
void SetUsageReporter(IUsageReporter* reporter);
RecordingReporter& DefaultRecordingReporter();

}  // namespace config
