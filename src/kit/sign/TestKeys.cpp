/*
 * Creates a test CA, a code-signing certificate issued by it and an empty CRL, and stores them as
 * five files in one directory. All keys and PEM texts are made in memory before the first write,
 * so a failure in OpenSSL leaves no partial set behind. Without force, existing files are
 * protected twice: by a check up front and again as each file is put in place.
 */
#include "kit/sign/TestKeys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "kit/common/KitCommon.h"
#include "kit/sign/Certificates.h"

namespace kit {

namespace {

// Written beside path and linked into place, so a file that appeared since
// the check is still never replaced.
void WriteNewFile(const std::string& path, const std::string& bytes, mode_t mode) {
    // The temporary name lies in the target's own directory because a hard link cannot cross file
    // systems. mkstemp replaces the six X's in the string itself.
    std::string tmp = path + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) throw Failure(path, std::strerror(errno));
    // mkstemp creates the file for its owner only; fchmod then sets the exact mode, unaffected by
    // the umask.
    bool ok = ::fchmod(fd, mode) == 0;
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        // write may take only part of the data: after 300 of 1000 bytes, the next round offers the
        // remaining 700.
        if (ok) done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    // Saved at once, since close and unlink may overwrite errno.
    int error = ok ? 0 : errno;
    ::close(fd);
    // link fails with EEXIST when path exists, where rename would silently replace it.
    if (ok && ::link(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    ::unlink(tmp.c_str());
    if (!ok) throw Failure(path, error == EEXIST ? "exists; --force replaces it" : std::strerror(error));
}

}  // namespace

TestKeyFiles TestKeyFilesIn(const std::string& dir) {
    return {dir + "/ca.pem", dir + "/ca.key", dir + "/ca.crl", dir + "/signer.pem", dir + "/signer.key"};
}

TestKeyFiles MakeTestKeys(const std::string& dir, const std::string& makerName, int days, bool force) {
    const TestKeyFiles files = TestKeyFilesIn(dir);
    const std::vector<std::string> all = {files.caCert, files.caKey, files.caCrl, files.signerCert, files.signerKey};
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) throw Failure(dir, ec.message());
    if (!force) {
        for (const std::string& f : all) {
            struct stat st {};
            // lstat does not follow links, so even a symbolic link to nowhere counts as existing.
            if (::lstat(f.c_str(), &st) == 0) throw Failure(f, "exists; --force replaces it");
        }
    }

    // A little slack before now, for clocks slightly behind the signer's.
    constexpr long kSlack = 3600;
    // For 365 days this gives 365 * 86400 = 31536000 seconds.
    const long lifetime = static_cast<long>(days) * kSecondsPerDay;
    Key caKey = MakeKey();
    Cert ca = MakeCert(caKey.get(), {makerName, makerName + " Test Code Signing CA", CertKind::Ca, -kSlack, lifetime});
    Key signerKey = MakeKey();
    Cert signer = MakeCert(signerKey.get(), {makerName, makerName, CertKind::CodeSigning, -kSlack, lifetime}, ca.get(),
                           caKey.get());

    const std::pair<std::string, std::pair<std::string, mode_t>> writes[] = {
        {files.caKey, {KeyPem(caKey.get()), 0600}},
        {files.signerKey, {KeyPem(signerKey.get()), 0600}},
        {files.caCert, {CertPem(ca.get()), 0644}},
        {files.signerCert, {CertPem(signer.get()), 0644}},
        {files.caCrl, {CrlPem(ca.get(), caKey.get(), {}, -kSlack, lifetime), 0644}},
    };
    // The keys come first in the list, so a certificate is written only once both keys are in
    // place.
    for (const auto& [path, content] : writes) {
        if (force) WriteFileAtomically(path, content.first, content.second);
        else WriteNewFile(path, content.first, content.second);
    }
    return files;
}

}  // namespace kit
