// The sample product's main program. Each start appends a line
// "<pid> <arguments>" to "launches.log" beside the program, so tests and the
// demo can see that it was started. "--stay-ms N" keeps it running N ms.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    long long stayMs = 0;
    std::string args;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--stay-ms" && i + 1 < argc) stayMs = std::atoll(argv[i + 1]);
        args += " " + a;
    }
    if (!ec) std::ofstream(self.parent_path() / "launches.log", std::ios::app) << ::getpid() << args << "\n";
    std::cout << "Arbelo Picture Reader" << std::endl;
    if (stayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(stayMs));
    return 0;
}
