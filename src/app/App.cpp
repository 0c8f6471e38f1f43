#include "app/App.h"

#include <cstdio>
#include <cstring>

#include "config/Log.h"

namespace app {

int Run(int argc, char** argv) {
    // "debug" (exactly) mirrors the log on the console; a window program has none otherwise.
    const bool debug = argc == 2 && std::strcmp(argv[1], "debug") == 0;
    std::printf("test");
    std::fflush(stdout);
    if (debug) LOG(INFO) << " The installer window is not part of this build yet";
    return 0;
}

}  // namespace app
