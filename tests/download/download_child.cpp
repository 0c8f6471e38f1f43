// download_child URL OUTPUT [WORKERS]: one SuperDownloadFile in a process of
// its own, for the tests that kill a download mid-way or watch its memory;
// WORKERS fixes the engine's worker count (else the machine's). Exit
// status: the result code. Standard output: the peak resident size, the
// "VmHWM:" line of /proc/self/status.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "download/DownLoadImpl.h"
#include "download/DownloadTuning.h"
#include "log/Log.h"
#include "report/UsageSink.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) return 2;
    DownloadTuning tuning = GetDownloadTuning();
    if (argc == 4) tuning.threadCount = std::atoi(argv[3]);
    SetDownloadTuning(tuning);
    el::Configurations conf;
    conf.setToDefault();
    conf.setGlobally(el::ConfigurationType::ToStandardOutput, "false");
    conf.setGlobally(el::ConfigurationType::ToFile, "false");
    el::Loggers::reconfigureAllLoggers(conf);
    std::string report;
    report::NullSink events;
    CDownLoadImpl impl(events);
    const int rc = impl.SuperDownloadFile(argv[1], argv[2], report, false, false);
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) std::printf("%s\n", line.c_str());
    return rc;
}
