/*
 * Drives a simulator process from a test. The constructor starts the child, learns its port from
 * the first line of its output and opens one HTTP client to it; the control methods turn their
 * arguments into JSON or a query and pass through Impl::Call, which turns failures into
 * exceptions. The destructor ends the child and removes the temporary PKI folder. FaultJson and
 * VirtualMd5Hex need no running simulator.
 */
#include "support/SimServer.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace sim {
namespace {

std::string JsonText(const Json::Value& v) {
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    return Json::writeString(b, v);
}

Json::Value ParseJson(const std::string& text) {
    Json::CharReaderBuilder b;
    std::unique_ptr<Json::CharReader> reader(b.newCharReader());
    Json::Value v;
    std::string err;
    if (!reader->parse(text.data(), text.data() + text.size(), &v, &err)) {
        throw std::runtime_error("simulator answered no JSON: " + err + ": " + text);
    }
    return v;
}

// Keeps unreserved characters and '/', and writes other bytes as two hex digits. The unsigned char
// matters: a negative value would be out of range for isalnum and as an index into hex. '?' is
// 0x3F, so c >> 4 gives 3, c & 15 gives 15, and the output is %3F.
std::string PercentEncode(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

struct SimServer::Impl {
    pid_t pid = -1;
    int port = -1;
    int stdinPipe = -1;  // kept open: the simulator ends when this process goes away
    bool tls = false;
    std::string tempDir;
    std::string caFile;
    // Held for the whole request, so threads of a test take turns on the one client.
    std::mutex mu;
    std::unique_ptr<httplib::Client> client;

    httplib::Result Send(const std::string& method, const std::string& path, const std::string& body) {
        std::lock_guard<std::mutex> lock(mu);
        if (method == "GET") return client->Get(path.c_str());
        if (method == "DELETE") return client->Delete(path.c_str());
        return client->Post(path.c_str(), body, "application/json");
    }

    // Throws for a failed connection, a status of 400 or more, and a body that is not JSON, so a
    // control endpoint must answer JSON even where the caller ignores the result.
    Json::Value Call(const std::string& method, const std::string& path, const std::string& body) {
        auto res = Send(method, path, body);
        if (!res) {
            throw std::runtime_error("simulator unreachable for " + method + " " + path + ": " +
                                     httplib::to_string(res.error()));
        }
        if (res->status >= 400) {
            throw std::runtime_error("simulator refused " + method + " " + path + " (" + std::to_string(res->status) +
                                     "): " + res->body);
        }
        return ParseJson(res->body);
    }
};

SimServer::SimServer(const SimServerOptions& opts) : impl_(std::make_unique<Impl>()) {
    // The control client's TLS close may write to a connection the simulator
    // has already closed: an error to it, not the end of the test process.
    if (opts.tls) signal(SIGPIPE, SIG_IGN);
    impl_->tls = opts.tls;
    std::string cert = opts.certFile, key = opts.keyFile;
    // One missing file is enough to replace both, as a certificate works only with its own key.
    // caFile is set only on this path.
    if (opts.tls && (cert.empty() || key.empty())) {
        std::string base = std::filesystem::temp_directory_path() / "simpki-XXXXXX";
        // mkdtemp writes the chosen name over the X's, so it needs a writable, NUL-terminated
        // copy.
        std::vector<char> templ(base.begin(), base.end());
        templ.push_back('\0');
        if (!mkdtemp(templ.data())) throw std::runtime_error("cannot make a temporary folder for the test PKI");
        impl_->tempDir = templ.data();
        TestPki pki = TestPki::Create(impl_->tempDir);
        cert = pki.serverCert;
        key = pki.serverKey;
        impl_->caFile = pki.caFile;
    }

    std::vector<std::string> args = {OI_SERVICES_SIM_PATH, "--sign-key", opts.signKey, "--watch-stdin"};
    if (opts.tls) {
        args.insert(args.end(), {"--tls-cert", cert, "--tls-key", key});
    }
    // These pointers go into the strings of args, which must not change before the spawn.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Close-on-exec keeps the original descriptors out of the child, while the copies made by
    // adddup2 stay open there. A child that inherited in[1] would hold its own standard input open
    // and never see its end.
    int out[2], in[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (pipe2(in, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
    int rc = posix_spawn(&impl_->pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The child's ends are closed here so that the read below returns 0 if the child exits without
    // printing a line.
    close(out[1]);
    close(in[0]);
    impl_->stdinPipe = in[1];
    if (rc != 0) {
        close(out[0]);
        throw std::runtime_error(std::string("cannot start ") + OI_SERVICES_SIM_PATH);
    }

    // The first line tells the port; the simulator prints it once it accepts connections.
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    // An early exit leaves an empty or partial line, which fails the prefix test. The child is
    // reaped here because the destructor does not run when the constructor throws.
    if (line.rfind("LISTENING ", 0) != 0) {
        int status = 0;
        kill(impl_->pid, SIGTERM);
        waitpid(impl_->pid, &status, 0);
        throw std::runtime_error("services-sim did not start: '" + line + "'");
    }
    // The prefix is 10 characters long, so "LISTENING 40123" gives 40123.
    impl_->port = std::atoi(line.c_str() + 10);

    if (impl_->tls) {
        auto client = std::make_unique<httplib::Client>("https://127.0.0.1:" + std::to_string(impl_->port));
        client->enable_server_certificate_verification(false);
        impl_->client = std::move(client);
    } else {
        impl_->client = std::make_unique<httplib::Client>("http://127.0.0.1:" + std::to_string(impl_->port));
    }
    impl_->client->set_connection_timeout(5);
    impl_->client->set_read_timeout(120);
    impl_->client->set_keep_alive(true);
    impl_->client->set_tcp_nodelay(true);
}

// The client lets go of its connection first, then the child is ended and reaped, and its
// certificate folder goes only after that. The error_code overload keeps a failed removal from
// throwing out of the destructor.
SimServer::~SimServer() {
    if (impl_->client) impl_->client->stop();
    if (impl_->pid > 0) {
        kill(impl_->pid, SIGTERM);
        int status = 0;
        waitpid(impl_->pid, &status, 0);
    }
    if (impl_->stdinPipe >= 0) close(impl_->stdinPipe);
    if (!impl_->tempDir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(impl_->tempDir, ec);
    }
}

int SimServer::Port() const { return impl_->port; }
pid_t SimServer::Pid() const { return impl_->pid; }

std::string SimServer::BaseUrl() const {
    return (impl_->tls ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(impl_->port);
}

std::string SimServer::Url(const std::string& path) const { return BaseUrl() + path; }
std::string SimServer::CaFile() const { return impl_->caFile; }

Json::Value SimServer::Control(const std::string& endpoint, const Json::Value& body) {
    return impl_->Call("POST", "/_sim/" + endpoint, JsonText(body));
}

void SimServer::Reset() { Control("reset", Json::Value(Json::objectValue)); }

void SimServer::AddVirtualFile(const std::string& path, uint64_t size, uint64_t seed) {
    Json::Value b;
    b["path"] = path;
    b["size"] = static_cast<Json::UInt64>(size);
    b["seed"] = static_cast<Json::UInt64>(seed);
    Control("file", b);
}

// Sends only the local path, not the content, so the simulator process must be able to read the
// file under that path.
void SimServer::AddRealFile(const std::string& path, const std::string& localFile) {
    Json::Value b;
    b["path"] = path;
    b["source"] = localFile;
    Control("file", b);
}

void SimServer::Fault(const Json::Value& fault) { Control("fault", fault); }
void SimServer::Answer(const Json::Value& answer) { Control("answer", answer); }

Json::Value SimServer::Requests(const std::string& path) {
    return impl_->Call("GET", "/_sim/requests?path=" + PercentEncode(path), "");
}

void SimServer::ClearRequests() { impl_->Call("DELETE", "/_sim/requests", ""); }

Json::Value FaultJson(const std::string& path, const std::string& kind, int count) {
    Json::Value f;
    f["path"] = path;
    f["kind"] = kind;
    if (count > 0) f["count"] = count;
    return f;
}

std::string VirtualMd5Hex(uint64_t seed, uint64_t size) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
    std::vector<uint8_t> buf(1 << 20);
    // Hashes in steps of at most 1 MiB, so memory use does not grow with size: 1500000 bytes are
    // taken as 1048576, then 451424. Passing off makes each piece continue the one before; size 0
    // skips the loop and gives the digest of no data.
    for (uint64_t off = 0; off < size;) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), size - off));
        VirtualFill(seed, off, buf.data(), n);
        EVP_DigestUpdate(ctx, buf.data(), n);
        off += n;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx, digest, &len);
    EVP_MD_CTX_free(ctx);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

}  // namespace sim
