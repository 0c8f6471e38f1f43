// sample-package --installer INSTALLER --product PROGRAM --out PACKAGE [--set key=value]...
// Writes the installer with the sample product's payload appended (unsigned).
#include <iostream>
#include <stdexcept>
#include <string>

#include "SampleKit.h"

int main(int argc, char** argv) {
    std::string installer, product, out;
    // Only the settings of this payload are used; it collects the "--set" pairs until the real
    // payload is built.
    sample::Payload extra;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--installer" && i + 1 < argc) installer = argv[++i];
        else if (a == "--product" && i + 1 < argc) product = argv[++i];
        else if (a == "--out" && i + 1 < argc) out = argv[++i];
        else if (a == "--set" && i + 1 < argc) {
            std::string kv = argv[++i];
            auto eq = kv.find('=');
            // Splits at the first '=', so "--set a=b=c" stores "b=c" under "a". A repeated key
            // keeps its last value, and text without '=' is ignored.
            if (eq != std::string::npos) extra.settings[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
    }
    if (installer.empty() || product.empty() || out.empty()) {
        std::cerr << "usage: sample-package --installer FILE --product FILE --out FILE [--set key=value]...\n";
        return 2;
    }
    try {
        // These three settings are looked up before the payload is made because process_name also
        // names the packed program. With "--set process_name=Viewer" both the file and the setting
        // become "Viewer".
        auto get = [&](const char* k, const char* fallback) {
            auto it = extra.settings.find(k);
            return it == extra.settings.end() ? std::string(fallback) : it->second;
        };
        sample::Payload payload =
            sample::SampleProductPayload(product, get("product_name", "Arbelo Picture Reader"),
                                         get("process_name", "ArbeloPictureReader"), get("version", "3.2.1"));
        // Adds the remaining pairs, such as run_ms, which the payload builder takes no parameter
        // for.
        for (const auto& [k, v] : extra.settings) payload.settings[k] = v;
        sample::BuildPackage(installer, payload, out);
        return 0;
    } catch (const std::exception& e) {
        // Failures to read the inputs or write the package arrive here as exceptions and give exit
        // code 1, apart from the 2 used for wrong usage.
        std::cerr << e.what() << "\n";
        return 1;
    }
}
