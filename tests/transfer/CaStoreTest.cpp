/*
 * Checks which CA file and certificate folder transfers use to verify a server. The choice is
 * first tested as a plain function over files made under the fake system's root, then the built-in
 * list of bundles is compared. The last test sends TLS requests to a local simulator to show that
 * the choice reaches libcurl.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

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
    // Carries a bundle's name but is a folder. Opening a folder for reading can succeed on Linux,
    // so a successful open alone would not prove a usable bundle.
    const std::string folderBundle = Folder("bundle-folder.pem");
    const std::string unreadable = File("unreadable.pem");
    ::chmod(unreadable.c_str(), 0);
    // Mode 0 does not stop root from reading, so the row with the unreadable bundle expects that
    // bundle under root and the next one otherwise.
    const bool rootReadsAll = ::geteuid() == 0;
    struct Row {
        const char* what;
        std::optional<std::string> certFile, certDir;
        std::vector<std::string> bundles;
        std::string file, dir;
    };
    // In the first row debian is missing and fedora is readable, so the search ends there and
    // alpine is not used although it exists too.
    const Row rows[] = {
        {"the first bundle that exists", {}, {}, {debian, fedora, alpine}, fedora, ""},
        {"the last of the list", {}, {}, {debian, alpine}, alpine, ""},
        {"none exists: libcurl's default", {}, {}, {debian}, "", ""},
        {"a folder is no bundle", {}, {}, {folderBundle, alpine}, alpine, ""},
        {"an unreadable bundle is passed over", {}, {}, {unreadable, alpine}, rootReadsAll ? unreadable : alpine, ""},
        {"SSL_CERT_FILE comes first", own, {}, {fedora}, own, ""},
        {"SSL_CERT_FILE that does not exist", os.root + "/missing.pem", {}, {fedora}, fedora, ""},
        {"SSL_CERT_FILE naming a folder", certs, {}, {alpine}, alpine, ""},
        {"SSL_CERT_DIR adds a folder", {}, certs, {fedora}, fedora, certs},
        {"SSL_CERT_DIR naming a file", {}, own, {fedora}, fedora, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const transfer::CaStore store = transfer::ChooseCaStore(row.certFile, row.certDir, row.bundles);
        EXPECT_EQ(store.file, row.file);
        EXPECT_EQ(store.dir, row.dir);
    }
}

TEST_F(CaStoreTest, TheDistributionsBundlesAreKnown) {
    const std::vector<std::string> expected = {
        "/etc/ssl/certs/ca-certificates.crt",
        "/etc/pki/tls/certs/ca-bundle.crt",
        "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",
        "/etc/ssl/ca-bundle.pem",
        "/etc/ssl/cert.pem",
    };
    // The order is compared as well, because the first readable entry wins on a machine that has
    // several.
    EXPECT_EQ(transfer::KnownCaBundles(), expected);
}

// Through a real handle: the simulator's CA is trusted for TLS when
// SSL_CERT_FILE names it, and only then.
TEST_F(CaStoreTest, SslCertFileDecidesWhatTlsTrusts) {
    transfer::GlobalInit();
    sim::SimServerOptions options;
    options.tls = true;
    sim::SimServer server(options);
    server.AddVirtualFile("/files/a.bin", 1024, 3);
    struct Row {
        const char* what;
        std::optional<std::string> certFile;
        CURLcode result;
    };
    const Row rows[] = {
        {"the simulator's CA", server.CaFile(), CURLE_OK},
        {"the system's bundle only", std::nullopt, CURLE_PEER_FAILED_VERIFICATION},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Both branches are needed: without Unset, the path set by the first row would still be
        // there for the second.
        if (row.certFile) os.env.Set("SSL_CERT_FILE", *row.certFile);
        else os.env.Unset("SSL_CERT_FILE");
        // A new handle for each row keeps options and open connections from carrying over, and the
        // unique_ptr frees it even when the ASSERT below returns early.
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
        ASSERT_EQ(transfer::PrepareRequest(handle.get(), server.Url("/files/a.bin"), {}), CURLE_OK);
        // The unary plus turns the lambda into a plain function pointer, which the variadic
        // curl_easy_setopt needs. Returning the full byte count matters, as libcurl treats a
        // different count as a write error.
        curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION,
                         +[](char*, size_t size, size_t count, void*) { return size * count; });
        EXPECT_EQ(curl_easy_perform(handle.get()), row.result);
    }
}

}  // namespace
