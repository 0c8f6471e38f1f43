// download_child URL OUTPUT: one SuperDownloadFile in a process of its own,
// for the test that kills a download mid-way. Exit status: the result code.
#include <string>

#include "download/DownLoadImpl.h"
#include "log/Log.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    el::Configurations conf;
    conf.setToDefault();
    conf.setGlobally(el::ConfigurationType::ToStandardOutput, "false");
    conf.setGlobally(el::ConfigurationType::ToFile, "false");
    el::Loggers::reconfigureAllLoggers(conf);
    std::string report;
    CDownLoadImpl impl;
    return impl.SuperDownloadFile(argv[1], argv[2], report, false, false);
}
