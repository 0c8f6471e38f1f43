#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fakes/FakeOs.h"
#include "support/SimServer.h"
#include "transfer/TransferPolicy.h"

namespace {

class CaStoreTest : public testing::Test {
protected:
    // A file with some text; the choice looks only at whether it can be read.
    std::string File(const std::string& name) {
        const std::string path = os.root + "/" + name;
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the path is returned.
        std::ofstream(path) << "bundle\n";
        return path;
    }
    std::string Folder(const std::string& name) {
        const std::string path = os.root + "/" + name;
        ::mkdir(path.c_str(), 0700);
        return path;
    }

    fakes::FakeOs os;
};

TEST_F(CaStoreTest, TheFirstReadableBundleOrTheEnvironmentsFileIsChosen) {
    const std::string debian = os.root + "/debian/ca-certificates.crt";  // never made
    const std::string fedora = File("tls-ca-bundle.pem");
    const std::string alpine = File("cert.pem");
    const std::string own = File("own.pem");
    const std::string certs = Folder("certs");
    const std::string folderBundle = Folder("bundle-folder.pem");
    const std::string hashed = Folder("hashed");
    File("hashed/5ad8a5d6.0");
    const std::string unhashed = Folder("unhashed");
    File("unhashed/ca.pem");
    File("unhashed/5ad8a5d6.pem");
    const std::string missingFolder = os.root + "/no-such-folder";
    const std::string unreadable = File("unreadable.pem");
    ::chmod(unreadable.c_str(), 0);
    const bool rootReadsAll = ::geteuid() == 0;
    struct Row {
        const char* what;
        std::optional<std::string> certFile, certDir;
        std::vector<std::string> bundles, folders;
        std::string file, dir;
    };
    const Row rows[] = {
        {"the first bundle that exists", {}, {}, {debian, fedora, alpine}, {}, fedora, ""},
        {"the last of the list", {}, {}, {debian, alpine}, {}, alpine, ""},
        {"none exists: libcurl's default", {}, {}, {debian}, {}, "", ""},
        {"a folder is no bundle", {}, {}, {folderBundle, alpine}, {}, alpine, ""},
        {"an unreadable bundle is passed over",
         {},
         {},
         {unreadable, alpine},
         {},
         rootReadsAll ? unreadable : alpine,
         ""},
        {"SSL_CERT_FILE comes first", own, {}, {fedora}, {}, own, ""},
        {"SSL_CERT_FILE that does not exist", os.root + "/missing.pem", {}, {fedora}, {}, fedora, ""},
        {"SSL_CERT_FILE naming a folder", certs, {}, {alpine}, {}, alpine, ""},
        {"SSL_CERT_DIR adds a folder", {}, certs, {fedora}, {}, fedora, certs},
        {"SSL_CERT_DIR naming a file", {}, own, {fedora}, {}, fedora, ""},
        {"no bundle: the first folder with hashed names",
         {},
         {},
         {debian},
         {missingFolder, unhashed, hashed},
         "",
         hashed},
        {"a bundle found: no folder", {}, {}, {alpine}, {hashed}, alpine, ""},
        {"SSL_CERT_FILE found: no folder", own, {}, {}, {hashed}, own, ""},
        {"SSL_CERT_DIR before the folders", {}, certs, {debian}, {hashed}, "", certs},
        {"no folder with hashed names: libcurl's default", {}, {}, {debian}, {unhashed, missingFolder}, "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const transfer::CaStore store = transfer::ChooseCaStore(row.certFile, row.certDir, row.bundles, row.folders);
        EXPECT_EQ(store.file, row.file);
        EXPECT_EQ(store.dir, row.dir);
    }
}

// Each mainstream distribution's default place is looked at.
TEST_F(CaStoreTest, TheDistributionsPlacesAreKnown) {
    const std::vector<std::string> expected = {
        "/etc/ssl/certs/ca-certificates.crt",                 // Debian, Ubuntu, Arch, Gentoo, Void, NixOS
        "/etc/pki/tls/certs/ca-bundle.crt",                   // Fedora, RHEL
        "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",  // Fedora, RHEL
        "/etc/ssl/ca-bundle.pem",                             // openSUSE
        "/var/lib/ca-certificates/ca-bundle.pem",             // openSUSE
        "/etc/ssl/cert.pem",                                  // Alpine
        "/etc/ca-certificates/extracted/tls-ca-bundle.pem",   // Arch
        "/var/cache/ca-certs/compat/ca-roots.pem",            // Clear Linux
    };
    EXPECT_EQ(transfer::KnownCaBundles(), expected);
    const std::vector<std::string> folders = {"/etc/ssl/certs", "/var/lib/ca-certificates/openssl",
                                              "/etc/pki/tls/certs", "/var/cache/ca-certs/anchors"};
    EXPECT_EQ(transfer::KnownCaFolders(), folders);
}

TEST_F(CaStoreTest, NoStoreIsToldInOneLineNamingThePlacesTried) {
    const std::vector<std::string> tried = {"SSL_CERT_FILE", "SSL_CERT_DIR", "/a/bundle.pem", "/a/certs"};
    const std::string line = transfer::NoCaStoreLine({}, tried);
    EXPECT_EQ(line,
              "No trusted CA store found (tried SSL_CERT_FILE, SSL_CERT_DIR, /a/bundle.pem, /a/certs); HTTPS servers "
              "cannot be verified.");
    EXPECT_EQ(transfer::NoCaStoreLine({"/a/bundle.pem", ""}, tried), "");
    EXPECT_EQ(transfer::NoCaStoreLine({"", "/a/certs"}, tried), "");
}

// A CA folder as OpenSSL reads it: the certificate under its subject hash.
std::string HashedFolderWith(const std::string& folder, const std::string& caFile) {
    ::mkdir(folder.c_str(), 0700);
    std::FILE* in = std::fopen(caFile.c_str(), "r");
    if (in == nullptr) return {};
    X509* ca = PEM_read_X509(in, nullptr, nullptr, nullptr);
    std::fclose(in);
    if (ca == nullptr) return {};
    char name[16];
    std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(ca));
    X509_free(ca);
    const std::string link = folder + "/" + name;
    return ::symlink(caFile.c_str(), link.c_str()) == 0 ? folder : std::string();
}

// Through a real handle: the simulator's CA is trusted for TLS when
// SSL_CERT_FILE names it or SSL_CERT_DIR holds it, and only then.
TEST_F(CaStoreTest, SslCertFileDecidesWhatTlsTrusts) {
    transfer::GlobalInit();
    sim::SimServerOptions options;
    options.tls = true;
    sim::SimServer server(options);
    server.AddVirtualFile("/files/a.bin", 1024, 3);
    const std::string folder = HashedFolderWith(os.root + "/hashed", server.CaFile());
    ASSERT_FALSE(folder.empty()) << "no hashed folder with the simulator's CA";
    struct Row {
        const char* what;
        std::optional<std::string> certFile, certDir;
        CURLcode result;
    };
    const Row rows[] = {
        {"the simulator's CA", server.CaFile(), {}, CURLE_OK},
        {"a folder holding the simulator's CA", {}, folder, CURLE_OK},
        {"the system's bundle only", std::nullopt, {}, CURLE_PEER_FAILED_VERIFICATION},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.certFile) os.env.Set("SSL_CERT_FILE", *row.certFile);
        else os.env.Unset("SSL_CERT_FILE");
        if (row.certDir) os.env.Set("SSL_CERT_DIR", *row.certDir);
        else os.env.Unset("SSL_CERT_DIR");
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
        ASSERT_EQ(transfer::PrepareRequest(handle.get(), server.Url("/files/a.bin"), {}), CURLE_OK);
        curl_easy_setopt(
            handle.get(), CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
        EXPECT_EQ(curl_easy_perform(handle.get()), row.result);
    }
}

}  // namespace
