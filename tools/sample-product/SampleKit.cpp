#include "SampleKit.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "kit/sign/Certificates.h"
#include "kit/sign/SignFile.h"

namespace sample {
namespace fs = std::filesystem;

namespace {

// Goes through a temporary file and a rename, so a reader of path finds either the old content or
// all of the new. The inner block closes the stream before the rename.
void WriteWholeFile(const std::string& path, const std::string& data, mode_t mode) {
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        if (!out) throw std::runtime_error("sample kit: cannot write " + tmp);
    }
    ::chmod(tmp.c_str(), mode);
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) throw std::runtime_error("sample kit: cannot write " + path);
}

// Makes a new key for each identity and has the given CA sign its certificate. The stem names both
// files: "signer" gives signer.pem and signer.key. notBefore and notAfter are offsets in seconds,
// negative for the past. Only the paths are returned, so a caller that needs the certificate again
// must read it back.
SigningIdentity Issue(const std::string& dir, const std::string& stem, const std::string& cn, X509* ca, EVP_PKEY* caKey,
                      kit::CertKind kind, long notBefore, long notAfter) {
    kit::Key key = kit::MakeKey();
    kit::Cert cert = kit::MakeCert(key.get(), {"Corvalight Test", cn, kind, notBefore, notAfter}, ca, caKey);
    SigningIdentity id{dir + "/" + stem + ".pem", dir + "/" + stem + ".key"};
    WriteWholeFile(id.certFile, kit::CertPem(cert.get()), 0644);
    WriteWholeFile(id.keyFile, kit::KeyPem(key.get()), 0600);
    return id;
}

}  // namespace

// An empty file gives an empty string: inserting no characters sets the stream's fail flag, but
// str() still returns what was collected.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("sample kit: cannot read " + path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

CodeSigningPki MakeCodeSigningPki(const std::string& dir) {
    using kit::CertKind;
    constexpr long kDay = kit::kSecondsPerDay;
    fs::create_directories(dir);
    CodeSigningPki pki;
    kit::Key caKey = kit::MakeKey();
    kit::Cert ca = kit::MakeCert(
        caKey.get(), {"Corvalight Test", "Corvalight Test Code Signing CA", CertKind::Ca, -kDay, 3650 * kDay});
    pki.caCertFile = dir + "/ca.pem";
    WriteWholeFile(pki.caCertFile, kit::CertPem(ca.get()), 0644);
    pki.signer = Issue(dir, "signer", "Corvalight Test Publisher", ca.get(), caKey.get(), CertKind::CodeSigning, -kDay,
                       365 * kDay);
    pki.noUsageSigner = Issue(dir, "no-usage-signer", "Corvalight Plain Publisher", ca.get(), caKey.get(),
                              CertKind::NoUsage, -kDay, 365 * kDay);
    pki.revokedSigner = Issue(dir, "revoked-signer", "Corvalight Revoked Publisher", ca.get(), caKey.get(),
                              CertKind::CodeSigning, -kDay, 365 * kDay);
    pki.caCrlFile = dir + "/ca.crl";
    kit::Cert revoked = kit::ReadCert(pki.revokedSigner.certFile);
    WriteWholeFile(pki.caCrlFile, kit::CrlPem(ca.get(), caKey.get(), {revoked.get()}, -kDay, 3650 * kDay), 0644);
    pki.expiredSigner = Issue(dir, "expired-signer", "Corvalight Expired Publisher", ca.get(), caKey.get(),
                              CertKind::CodeSigning, -30 * kDay, -kDay);
    pki.serverOnlySigner =
        Issue(dir, "server-signer", "localhost", ca.get(), caKey.get(), CertKind::ServerOnly, -kDay, 365 * kDay);
    kit::Key otherKey = kit::MakeKey();
    kit::Cert other =
        kit::MakeCert(otherKey.get(), {"Corvalight Test", "Unknown Code Signing CA", CertKind::Ca, -kDay, 3650 * kDay});
    pki.untrustedCaCertFile = dir + "/untrusted-ca.pem";
    WriteWholeFile(pki.untrustedCaCertFile, kit::CertPem(other.get()), 0644);
    pki.untrustedSigner = Issue(dir, "untrusted-signer", "Unknown Publisher", other.get(), otherKey.get(),
                                CertKind::CodeSigning, -kDay, 365 * kDay);
    return pki;
}

// Signs with whatever identity it is given: the trust tests need the
// signatures the program refuses too.
void SignFile(const std::string& path, const SigningIdentity& identity) {
    kit::SignFile(path, identity.certFile, identity.keyFile, {{}, false});
}

// The payload must be the last thing in the unsigned file, because ReadPayload looks for its
// trailer at the end of the content. Both inputs are held in memory in full.
void BuildPackage(const std::string& installerPath, const Payload& payload, const std::string& outPath) {
    WriteWholeFile(outPath, ReadWholeFile(installerPath) + EncodePayload(payload), 0755);
}

namespace {

// The product's sample picture library: the same bytes on every build, and
// enough of them that the package clears the download's minimum size whatever
// the build type makes of the programs.
std::string SampleGalleryData() {
    // 1536 * 1024 is 1,572,864 bytes.
    constexpr size_t kSize = 1536 * 1024;
    std::string data(kSize, '\0');
    // The start value must not be zero: the shifts and XORs below would then produce zero forever.
    // As it is fixed, the sequence repeats exactly on each run.
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < kSize; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        data[i] = static_cast<char>(x >> 56);
    }
    return data;
}

}  // namespace

// processName is used twice, as the setting and as the name of the packed program, so the two
// agree. Changing only the setting afterwards would leave the file under its old name.
Payload SampleProductPayload(const std::string& productExePath, const std::string& productName,
                             const std::string& processName, const std::string& version) {
    Payload p;
    p.settings["product_name"] = productName;
    p.settings["process_name"] = processName;
    p.settings["version"] = version;
    p.files.push_back({processName, ReadWholeFile(productExePath), 0755});
    p.files.push_back({"SampleGallery.dat", SampleGalleryData(), 0644});
    return p;
}

}  // namespace sample
