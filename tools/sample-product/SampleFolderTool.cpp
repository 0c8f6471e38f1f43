// sample-folder --product PROGRAM --out DIR
// Writes the sample product's files as they are to be installed (the main
// program under its Process_name, its picture library) into DIR, the folder
// `online-installer-kit package` packs. The fault-injecting installer's
// payload holds the same files, so both packages install the same product.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "SampleKit.h"

int main(int argc, char** argv) {
    std::string product, out;
    bool usage = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--product" && i + 1 < argc) product = argv[++i];
        else if (a == "--out" && i + 1 < argc) out = argv[++i];
        else usage = true;
    }
    if (usage || product.empty() || out.empty()) {
        std::cerr << "usage: sample-folder --product FILE --out DIR\n";
        return 2;
    }
    try {
        std::filesystem::create_directories(out);
        for (const auto& f : sample::SampleProductPayload(product).files) {
            const std::string path = out + "/" + f.name;
            std::ofstream file(path, std::ios::binary | std::ios::trunc);
            file.write(f.data.data(), static_cast<std::streamsize>(f.data.size()));
            file.close();
            if (!file || ::chmod(path.c_str(), f.mode & 0777) != 0)
                throw std::runtime_error("sample-folder: cannot write " + path);
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
