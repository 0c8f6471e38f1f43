// Downloads URL to OUTPUT with the product's download engine. Exit status 0
// on success; otherwise prints the result code and exits 1. The engine's log
// goes to OUTPUT.log (as the product logs to a file), not to the terminal.
//
// --ca-file FILE  trusts FILE's CAs as well, through the CaFile setting.
// --http2         asks for HTTP/2 over TLS where the engine pins HTTP/1.1.
// --workers N     fixes the engine's worker count (else the machine's).
#include <curl/curl.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/Brand.h"
#include "config/Settings.h"
#include "download/DownLoadImpl.h"
#include "download/DownloadTuning.h"
#include "log/Log.h"
#include "report/UsageSink.h"

namespace {
bool g_http2 = false;
}  // namespace

// The engine's HTTP version is chosen inside src/download; the bench is linked
// with --wrap=curl_easy_setopt so that it alone can try another one.
// Every option passes through unchanged unless --http2 was given.
extern "C" CURLcode __real_curl_easy_setopt(CURL* curl, CURLoption option, ...);
extern "C" CURLcode __wrap_curl_easy_setopt(CURL* curl, CURLoption option, ...) {
    va_list args;
    va_start(args, option);
    CURLcode rc;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        long value = va_arg(args, long);
        if (option == CURLOPT_HTTP_VERSION && g_http2 && value == CURL_HTTP_VERSION_1_1) value = CURL_HTTP_VERSION_2TLS;
        rc = __real_curl_easy_setopt(curl, option, value);
    } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
        rc = __real_curl_easy_setopt(curl, option, va_arg(args, curl_off_t));
    } else {
        // Object, function and blob options all pass one pointer.
        rc = __real_curl_easy_setopt(curl, option, va_arg(args, void*));
    }
    va_end(args);
    return rc;
}

int main(int argc, char** argv) {
    std::string caFile;
    int arg = 1;
    for (; arg < argc && std::strncmp(argv[arg], "--", 2) == 0; ++arg) {
        if (std::strcmp(argv[arg], "--http2") == 0) {
            g_http2 = true;
        } else if (std::strcmp(argv[arg], "--ca-file") == 0 && arg + 1 < argc) {
            caFile = argv[++arg];
        } else if (std::strcmp(argv[arg], "--workers") == 0 && arg + 1 < argc) {
            DownloadTuning tuning = GetDownloadTuning();
            tuning.threadCount = std::atoi(argv[++arg]);
            SetDownloadTuning(tuning);
        } else {
            break;
        }
    }
    if (argc - arg != 2) {
        std::fprintf(stderr, "usage: %s [--ca-file FILE] [--http2] [--workers N] URL OUTPUT\n", argv[0]);
        return 2;
    }
    const std::string url = argv[arg], output = argv[arg + 1];
    el::Configurations conf;
    conf.setToDefault();
    conf.setGlobally(el::ConfigurationType::ToStandardOutput, "false");
    conf.setGlobally(el::ConfigurationType::ToFile, "true");
    conf.setGlobally(el::ConfigurationType::Filename, output + ".log");
    el::Loggers::reconfigureAllLoggers(conf);

    // A brand's endpoints are read as the program's settings, so the engine
    // meets the CA file exactly where the program's CaFile puts it.
    if (!caFile.empty()) {
        config::Brand brand;
        brand.endpoints[config::Settings::kCaFile] = caFile;
        config::SetProgramBrand(brand);
    }

    std::string cdnReport;
    report::NullSink events;
    CDownLoadImpl impl(events);
    const int rc = impl.SuperDownloadFile(url, output, cdnReport, false, false);
    if (rc != EC_Success) {
        std::printf("%d\n", rc);
        return 1;
    }
    return 0;
}
