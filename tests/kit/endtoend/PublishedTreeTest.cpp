// The way a maker ships: the real kit publishes the signed sample package,
// Debian's nginx serves the tree over TLS with the snippets of deploy/nginx,
// and the real program installs from it in console mode.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "NginxServer.h"
#include "fakes/FakeOs.h"
#include "kit/publish/RunProcess.h"
#include "support/SetupFolders.h"
#include "support/SimServer.h"

namespace fs = std::filesystem;

namespace {

// Serves both as a URL path after BaseUrl() and as a file path after Tree(), so the published
// layout and the served one must agree.
const std::string kPackage = "/packages/3.2.1/ArbeloPictureReader_setup.exe";
const std::string kQuery = "/queryDownloaderV2?LanguageId=1033&SoftWareID=301&SiteID=1";

std::string Base64(const std::string& text) {
    // Base64 turns each started group of three bytes into four characters, and EVP_EncodeBlock
    // adds a NUL after them, hence the extra byte. Four bytes of text give 4 * ((4 + 2) / 3) + 1 =
    // 9. The return value leaves out the NUL, so resize trims the string to 8. Empty text gives an
    // empty string.
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    out.resize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                               reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size())));
    return out;
}

// A loopback port bound but never listening: every connection to it is
// refused at once. Outside addresses go through it as their proxy.
class RefusingPort {
public:
    RefusingPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays zero in the cleared structure, which asks the system to choose a free one
        // on loopback.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        // The address now holds the port that getsockname reported, in network byte order.
        port_ = ntohs(addr.sin_port);
    }
    // The socket stays open for the object's whole life, because closing it would let another
    // process take the port and perhaps answer there.
    ~RefusingPort() { ::close(fd_); }
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

class PublishedTree : public ::testing::Test {
protected:
    void SetUp() override {
        root = dir.path();
        for (const char* sub : {"bin", "home", "cache", "state", "run", "tmp", "Programs", "nginx", "in"})
            fs::create_directories(root + "/" + sub);
        fs::permissions(root + "/run", fs::perms::owner_all, fs::perm_options::replace);
        fs::permissions(root + "/cache", fs::perms::owner_all, fs::perm_options::replace);
        // The program is copied into root/bin so that the settings file can lie beside it, where
        // WriteSettings puts it.
        fs::copy_file(ONLINE_INSTALLER_PATH, root + "/bin/online-installer");
        // Goes in as --privacy-links. The base URL already carries the port, although nginx has
        // not been started yet.
        std::ofstream(root + "/in/links.json")
            << R"({"en": {"p": ")" << nginx.BaseUrl() << R"(/privacy", "tc": ")" << nginx.BaseUrl() << R"(/terms"}})";
        // Publishing comes before Start so that there is a tree to serve, and the base URL given
        // here is the one the answers later hand out as the package's address.
        const auto published = kittest::RunProcess(
            {KIT_PATH, "publish", "--name", "Arbelo Picture Reader", "--id", "301", "--version", "3.2.1", "--package",
             SAMPLE_PACKAGE_PATH, "--process", "ArbeloPictureReader", "--base-url", nginx.BaseUrl(), "--out", Tree(),
             "--privacy-links", root + "/in/links.json"},
            root);
        ASSERT_EQ(published.exitCode, 0) << published.err;
        nginx.Start(Tree(), pki.caFile);
    }

    std::string Tree() const { return root + "/tree"; }
    std::string Product() const { return root + "/Programs/Corvalight/Arbelo Picture Reader/ArbeloPictureReader"; }

    // The test settings file: every service at nginx over https, TLS trusting tlsCa.
    void WriteSettings(const std::string& tlsCa) {
        const std::string host = "127.0.0.1:" + std::to_string(nginx.Port());
        const std::string base = nginx.BaseUrl();
        const std::string path = root + "/bin/qv_downloader.cfg";
        std::ofstream(path) << "[Endpoints]\nUpdateHost=" << host << "\nDataServiceHost=" << host
                            << "\nDataServiceTestHost=" << host << "\nDataServiceScheme=https\nKitServiceHost=" << host
                            << "\nKitServiceHostAlt=" << host
                            << "\nKitServiceScheme=https\nGeoJsonUrlBase64=" << Base64(base + "/geo/json")
                            << "\nGeoCsvUrl=" << base << "/geo/csv"
                            << "\nServiceAddressFileUrl=" << base << "/service.txt\nUserServiceBaseUrl=" << base
                            << "\nDataCollectorUrl=" << base << "/collector\nTestCollectorUrl=" << base
                            << "/collector\nGa4CollectUrl=" << base << "/g/collect\nAlertExceptionUrl=" << base
                            << "/api/exception/send\nCaFile=" << tlsCa << "\nSignerCaFile=" << SAMPLE_PACKAGE_CA_FILE
                            << "\n";
        // Sets the mode to 0644 whatever the umask is, so group and others can read the file but
        // not write it.
        fs::permissions(
            path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    }

    kittest::ProcessResult Install() {
        const std::string proxy = "http://127.0.0.1:" + std::to_string(refusing.Port());
        std::vector<std::string> env = support::ProgramEnvironment(root);
        // No usage events; and the built-in hosts of a fallback are refused at once, not looked up.
        env.insert(env.end(), {"DO_NOT_TRACK=1", "http_proxy=" + proxy, "https_proxy=" + proxy, "no_proxy=127.0.0.1"});
        return kittest::RunProcess({root + "/bin/online-installer", "--console", "--yes", "--dir", root + "/Programs"},
                                   root, &env);
    }

    static size_t Count(const std::string& text, const std::string& needle) {
        size_t n = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
        return n;
    }

    // dir comes first because pki and nginx build their paths from it, and it is destroyed after
    // them. links.json, publish and the settings all need nginx's port, which is known from
    // construction on.
    fakes::TempDir dir;
    std::string root;
    sim::TestPki pki = sim::TestPki::Create(dir.path() + "/pki");
    kittest::NginxServer nginx{dir.path() + "/nginx", pki.serverCert, pki.serverKey};
    RefusingPort refusing;
};

TEST_F(PublishedTree, ProgramInstallsFromNginxOverTls) {
    WriteSettings(pki.caFile);
    const auto r = Install();
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    ASSERT_TRUE(fs::exists(Product())) << r.out;
    const auto ran = kittest::RunProcess({Product()}, root);
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    // A finished install alone would not show where the files came from; the log ties the query,
    // the privacy request and the package to this server.
    const std::string log = nginx.AccessLog();
    EXPECT_NE(log.find("GET " + kQuery), std::string::npos) << log;
    EXPECT_NE(log.find("GET /api/v1/user_privacy_info?"), std::string::npos) << log;
    EXPECT_NE(log.find("GET " + kPackage), std::string::npos) << "the package came from nginx\n" << log;
}

// What nginx answers for the snippets: answers picked by the query, short
// caching for answers, ranges and validators for the package.
TEST_F(PublishedTree, SnippetsServeAnswersAndRangesWithCacheHeaders) {
    const std::string base = nginx.BaseUrl();
    struct Row {
        const char* why;
        std::string query;
        long status;
    } rows[] = {
        {"the sample's query", kQuery, 200},
        {"a 32-bit system", kQuery + "&package_type=2", 200},
        {"an unpublished LanguageId gets the default", "/queryDownloaderV2?LanguageId=77&SoftWareID=301&SiteID=1", 200},
        {"argument names in any case", "/queryDownloaderV2?languageid=1033&softwareid=301&siteid=1", 200},
        {"another product", "/queryDownloaderV2?LanguageId=1033&SoftWareID=302&SiteID=1", 404},
        {"a path in a number", "/queryDownloaderV2?LanguageId=1033&SoftWareID=../301&SiteID=1", 404},
        {"an unknown package type", kQuery + "&package_type=3", 404},
        {"the answers folder itself", "/answers/301/1/1/1033.xml", 404},
        {"the tree's marker", "/.online-installer-publish", 404},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const auto a = kittest::HttpsGet(base + row.query, pki.caFile);
        EXPECT_EQ(a.status, row.status) << a.body;
        // Rows expecting 404 end here, since the checks below are about the content of an answer.
        // Each successful row must lead to the same package, package type 2 and the unknown
        // language included.
        if (row.status != 200) continue;
        EXPECT_NE(a.body.find("<Download_url>" + base + kPackage + "</Download_url>"), std::string::npos) << a.body;
        EXPECT_EQ(a.Header("cache-control"), "public, max-age=60");
        // rfind with position 0 tests only the start of the value, so a charset after text/xml is
        // accepted.
        EXPECT_EQ(a.Header("content-type").rfind("text/xml", 0), 0u) << a.Header("content-type");
    }

    const auto whole = kittest::HttpsGet(base + kPackage, pki.caFile);
    ASSERT_EQ(whole.status, 200);
    EXPECT_EQ(whole.Header("cache-control"), "public, max-age=31536000, immutable");
    EXPECT_EQ(whole.Header("accept-ranges"), "bytes");
    const std::string etag = whole.Header("etag");
    ASSERT_FALSE(etag.empty());
    EXPECT_EQ(whole.body, kittest::ReadText(SAMPLE_PACKAGE_PATH));
    const std::string size = std::to_string(whole.body.size());
    // If-Range makes the range depend on the validator: while the ETag still matches, the server
    // sends only the part, otherwise the whole file. A resumed download therefore cannot join
    // bytes of two versions.
    const auto part = kittest::HttpsGet(base + kPackage, pki.caFile, {"Range: bytes=100-199", "If-Range: " + etag});
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.Header("content-range"), "bytes 100-199/" + size);
    // Both ends of an HTTP range count, so bytes=100-199 is 100 bytes, the same as substr(100,
    // 100).
    EXPECT_EQ(part.body, whole.body.substr(100, 100));
    const auto changed = kittest::HttpsGet(base + kPackage, pki.caFile, {"Range: bytes=100-199", "If-Range: \"x\""});
    EXPECT_EQ(changed.status, 200) << "another version's validator gets the whole file";
    const auto privacy =
        kittest::HttpsGet(base + "/api/v1/user_privacy_info?parent_pid=1&timestamp=2&verify=3", pki.caFile);
    EXPECT_EQ(privacy.status, 200);
    EXPECT_EQ(privacy.Header("content-type"), "application/json");
}

// What the server holds no longer matches the answer: the package changed
// after publishing, or the answer's digest was edited. The signature, not
// the digest, decides whether an installer runs.
TEST_F(PublishedTree, PackageAndAnswerOutOfStep) {
    WriteSettings(pki.caFile);
    struct Row {
        const char* why;
        bool tamperPackage;
        bool installed;
    } rows[] = {
        {"a package changed on the server", true, false},
        {"an answer whose MD5 is wrong", false, true},
    };
    // This is the file inside the published tree, which nginx reads when asked, so rewriting it
    // changes the download without a restart.
    const std::string served = Tree() + kPackage;
    const std::string original = kittest::ReadText(served);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // Each row starts without an installed product and with the original package, or the file
        // left by an earlier install would pass for a new one. The answers are not restored, so
        // the row that edits them has to stay last.
        fs::remove_all(root + "/Programs/Corvalight");
        std::ofstream(served, std::ios::binary | std::ios::trunc) << original;
        if (row.tamperPackage) {
            std::string bytes = original;
            // XOR with a non-zero value always changes the byte, and the file keeps its size, so
            // only a check of the contents can notice.
            bytes[bytes.size() / 3] ^= 0x5a;
            std::ofstream(served, std::ios::binary | std::ios::trunc) << bytes;
        } else {
            for (const auto& e : fs::recursive_directory_iterator(Tree() + "/answers/301")) {
                if (!e.is_regular_file()) continue;
                // Any run of 32 lower-case hex digits, the form of an MD5, becomes 32 zeros. The
                // text is read in full before the next statement opens the same file and truncates
                // it.
                const std::string text =
                    std::regex_replace(kittest::ReadText(e.path()), std::regex("[0-9a-f]{32}"), std::string(32, '0'));
                std::ofstream(e.path(), std::ios::trunc) << text;
            }
        }
        const auto r = Install();
        // The outcomes differ on purpose: a wrong digest over an intact signed package still
        // installs, while changed bytes break the signature as well and nothing is installed.
        EXPECT_EQ(fs::exists(Product()), row.installed) << r.out;
        if (!row.installed) {
            EXPECT_NE(r.exitCode, 0);
            EXPECT_NE(r.out.find("Failed to verify MD5"), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.exitCode, 0) << r.out;
        }
    }
}

TEST_F(PublishedTree, AnswerOverAnUnknownCertificateIsRefused) {
    // nginx presents a certificate from pki's main CA while the settings trust only the other one,
    // so the handshake fails before a query or a package request can be sent.
    WriteSettings(pki.otherCaFile);
    const auto r = Install();
    EXPECT_NE(r.exitCode, 0) << r.out;
    EXPECT_FALSE(fs::exists(Product()));
    const std::string log = nginx.AccessLog();
    EXPECT_EQ(log.find("/queryDownloaderV2"), std::string::npos) << "no request got past the handshake\n" << log;
    EXPECT_EQ(log.find(kPackage), std::string::npos) << log;
}

// The whole example configuration, its paths pointed at the test's files,
// passes nginx's own check.
TEST_F(PublishedTree, ExampleConfigurationPassesNginxCheck) {
    std::string conf = kittest::ReadText(std::string(NGINX_SNIPPETS_DIR) + "/example-nginx.conf");
    const std::string work = root + "/example";
    fs::create_directories(work);
    const std::pair<std::string, std::string> swaps[] = {
        {"/etc/nginx/online-installer", NGINX_SNIPPETS_DIR},
        {"/etc/ssl/online-installer/fullchain.pem", pki.serverCert},
        {"/etc/ssl/online-installer/privkey.pem", pki.serverKey},
        {"/srv/online-installer/tree", Tree()},
        {"/run/nginx.pid", work + "/nginx.pid"},
        {"/var/log/nginx", work},
    };
    for (const auto& [from, to] : swaps) {
        SCOPED_TRACE(from);
        const size_t at = conf.find(from);
        // Each path must occur in the example. If one were renamed there, its swap would do
        // nothing and nginx would be tested against the machine's real files, so a miss ends the
        // test.
        ASSERT_NE(at, std::string::npos);
        for (size_t p = at; p != std::string::npos; p = conf.find(from, p + to.size()))
            conf.replace(p, from.size(), to);
    }
    std::ofstream(work + "/nginx.conf") << conf;
    // With -t nginx parses the configuration and opens the files it names, then exits without
    // serving. That is why the certificates must exist and the log and pid paths must be writable.
    // The -e option sends early errors to the work folder, from where the last line prints them on
    // failure.
    const auto checked = kittest::RunProcess(
        {"/usr/sbin/nginx", "-t", "-p", work, "-e", work + "/error.log", "-c", work + "/nginx.conf"}, root);
    EXPECT_EQ(checked.exitCode, 0) << checked.err << kittest::ReadText(work + "/error.log");
}

}  // namespace
