#pragma once
#include <string>

// A test CA and a code-signing certificate it issued, for trying the kit and
// the program out. Throws kit::Failure naming the file at fault.
namespace kit {

struct TestKeyFiles {
    std::string caCert;      // ca.pem: what the program trusts
    std::string caKey;       // ca.key: issues certificates and CRLs
    std::string caCrl;       // ca.crl: beside ca.pem, where the program looks for it; lists nothing
    std::string signerCert;  // signer.pem: code signing, issued by the CA
    std::string signerKey;   // signer.key
};

TestKeyFiles TestKeyFilesIn(const std::string& dir);

// Makes dir if missing and writes the files there: keys mode 0600, each
// written beside and renamed into place. Without force no existing file is
// replaced, and nothing is written when one exists. Valid from now for days.
TestKeyFiles MakeTestKeys(const std::string& dir, const std::string& makerName, int days, bool force);

}  // namespace kit
