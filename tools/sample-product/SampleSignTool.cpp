// sample-sign --cert CERT.pem --key KEY.pem FILE   appends a code signature to FILE
// sample-sign --make-pki DIR                       writes a fresh code-signing PKI into DIR
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>

#include "SampleKit.h"

int main(int argc, char** argv) {
    std::string cert, key, file, pkiDir;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--cert" && i + 1 < argc) cert = argv[++i];
        else if (a == "--key" && i + 1 < argc) key = argv[++i];
        else if (a == "--make-pki" && i + 1 < argc) pkiDir = argv[++i];
        else file = a;
    }
    try {
        if (!pkiDir.empty()) {
            auto pki = sample::MakeCodeSigningPki(pkiDir);
            std::cout << pki.caCertFile << "\n";
            return 0;
        }
        if (cert.empty() || key.empty() || file.empty()) {
            std::cerr << "usage: sample-sign --cert CERT.pem --key KEY.pem FILE | --make-pki DIR\n";
            return 2;
        }
        sample::SignFile(file, {cert, key});
        return 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
