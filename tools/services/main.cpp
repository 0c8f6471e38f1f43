// services-sim: one local server that plays every outside service of the
// installer. Prints "LISTENING <port>" once it accepts connections.
#include "ServicesSim.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

void Usage() {
    std::fprintf(stderr,
                 "usage: services-sim [--tls-cert FILE --tls-key FILE] [--sign-key KEY16] [--bind ADDR]\n"
                 "                    [--port N] [--threads N] [--watch-stdin]\n");
}

}  // namespace

int main(int argc, char** argv) {
    simsvc::Options opts;
    bool watchStdin = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                Usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--tls-cert") {
            opts.certFile = value();
        } else if (a == "--tls-key") {
            opts.keyFile = value();
        } else if (a == "--sign-key") {
            opts.signKey = value();
        } else if (a == "--bind") {
            opts.bind = value();
        } else if (a == "--port") {
            opts.port = std::atoi(value().c_str());
        } else if (a == "--threads") {
            opts.threads = std::max(16, std::atoi(value().c_str()));
        } else if (a == "--watch-stdin") {
            watchStdin = true;
        } else {
            Usage();
            return 2;
        }
    }
    if (opts.certFile.empty() != opts.keyFile.empty()) {
        std::fprintf(stderr, "services-sim: --tls-cert and --tls-key go together\n");
        return 2;
    }

    // Signals are taken by one thread; every other thread inherits the mask.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    signal(SIGPIPE, SIG_IGN);

    simsvc::ServicesSim sim(opts);
    int port = sim.Bind();
    if (port <= 0) {
        std::fprintf(stderr, "services-sim: cannot listen on %s (TLS set-up or bind failed)\n", opts.bind.c_str());
        return 1;
    }

    // Leaving at once is safe: the simulator keeps nothing that needs flushing,
    // and open keep-alive connections would otherwise hold the exit for seconds.
    std::thread([set] {
        int sig = 0;
        sigwait(&set, &sig);
        std::fflush(stdout);
        std::_Exit(0);
    }).detach();
    if (watchStdin) {
        std::thread([] {
            char buf[256];
            while (read(STDIN_FILENO, buf, sizeof buf) > 0) {
            }
            std::_Exit(0);
        }).detach();
    }

    std::printf("LISTENING %d\n", port);
    std::fflush(stdout);
    return sim.Run() ? 0 : 1;
}
