// Downloads URL to OUTPUT with the product's download engine. Exit status 0
// on success; otherwise prints the result code and exits 1. The engine's log
// goes to OUTPUT.log (as the product logs to a file), not to the terminal.
#include <cstdio>
#include <string>

#include "download/DownLoadImpl.h"
#include "log/Log.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s URL OUTPUT\n", argv[0]);
        return 2;
    }
    const std::string url = argv[1], output = argv[2];
    el::Configurations conf;
    conf.setToDefault();
    conf.setGlobally(el::ConfigurationType::ToStandardOutput, "false");
    conf.setGlobally(el::ConfigurationType::ToFile, "true");
    conf.setGlobally(el::ConfigurationType::Filename, output + ".log");
    el::Loggers::reconfigureAllLoggers(conf);

    std::string cdnReport;
    CDownLoadImpl impl;
    const int rc = impl.SuperDownloadFile(url, output, cdnReport, false, false);
    if (rc != EC_Success) {
        std::printf("%d\n", rc);
        return 1;
    }
    return 0;
}
