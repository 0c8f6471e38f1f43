#include "app/App.h"

#include <cstdio>
#include <cstring>

#include "config/Log.h"

namespace app {

int Run(int argc, char** argv) {
    const bool debug = argc == 2 && std::strcmp(argv[1], "debug") == 0;
    (void)debug;
    std::printf("test");
    std::fflush(stdout);
    return 0;
}

}  // namespace app
