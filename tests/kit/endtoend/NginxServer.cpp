/*
 * Runs a real nginx for the end-to-end tests and fetches from it with libcurl. The constructor
 * opens a listening socket on a free loopback port, so the address can be used in published files
 * before the server exists. Start writes a configuration, forks, passes the socket to nginx and
 * proves with one HTTPS request that it answers. The destructor stops the child and waits for it.
 * Logs, configuration and temporary files share one folder, which must exist before Start.
 */
#include "NginxServer.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace kittest {

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// libcurl may call this several times for one body, and data has no closing zero. Returning
// anything but the full size would make it abort the transfer.
size_t CollectBody(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

// Called once per header line. "Content-Type: text/xml\r\n" is stored as content-type with the
// value text/xml. The status line and the closing blank line have no colon and are skipped. When a
// header is repeated, the last one stays.
size_t CollectHeader(char* data, size_t size, size_t n, void* out) {
    const std::string line(data, size * n);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon), value = line.substr(colon + 1);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        value.erase(0, value.find_first_not_of(' '));
        value.erase(value.find_last_not_of("\r\n") + 1);
        (*static_cast<std::map<std::string, std::string>*>(out))[name] = value;
    }
    return size * n;
}

}  // namespace

NginxServer::NginxServer(const std::string& folder, const std::string& certFile, const std::string& keyFile)
    : folder_(folder), certFile_(certFile), keyFile_(keyFile) {
    // Port 0 in addr lets the system choose, and getsockname then tells the choice. Close-on-exec
    // keeps other programs the test starts from inheriting the socket and holding the port open.
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 128) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error(std::string("loopback socket: ") + std::strerror(errno));
    port_ = ntohs(addr.sin_port);
}

NginxServer::~NginxServer() {
    // Before a successful fork pid_ is -1, and kill with -1 would signal every process the user
    // may signal.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);  // the master stops its worker, then itself
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (listenFd_ >= 0) ::close(listenFd_);
}

void NginxServer::Start(const std::string& root, const std::string& caFile) {
    const std::string conf = folder_ + "/nginx.conf";
    {
        // The inner block closes the stream, so the configuration is complete on disk before nginx
        // reads it.
        std::ofstream out(conf);
        // A root master would hand the worker to "nobody", who cannot enter the test's private folders.
        if (::geteuid() == 0) out << "user root;\n";
        // "daemon off" keeps nginx the direct child: pid_ is then the master itself, which the
        // destructor can signal and wait for.
        out << "daemon off;\nworker_processes 1;\npid " << folder_ << "/nginx.pid;\n"
            << "events { worker_connections 256; }\n"
            << "http {\n  access_log " << folder_ << "/access.log;\n";
        // nginx creates these folders at start, and an ordinary user may not write to the system's
        // default places.
        for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
            out << "  " << temp << "_temp_path " << folder_ << "/" << temp << ";\n";
        out << "  include " << NGINX_SNIPPETS_DIR << "/online-installer-http.conf;\n"
            << "  server {\n    listen 127.0.0.1:" << port_ << " ssl;\n"
            << "    ssl_certificate " << certFile_ << ";\n    ssl_certificate_key " << keyFile_ << ";\n"
            << "    root " << root << ";\n"
            << "    include " << NGINX_SNIPPETS_DIR << "/online-installer-server.conf;\n  }\n}\n";
    }
    const std::string errorLog = folder_ + "/error.log";
    // The argument and environment arrays are built before the fork, because the child must not
    // allocate memory until exec.
    std::vector<std::string> args = {"/usr/sbin/nginx", "-p", folder_, "-e", errorLog, "-c", conf};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // nginx reads this variable as the list of listening sockets it inherits, here descriptor 3,
    // and matches it to the listen address in the configuration. It is the whole environment the
    // child gets.
    std::string inherit = "NGINX=3;";
    char* envp[] = {inherit.data(), nullptr};
    const int fd = listenFd_;
    pid_ = ::fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls until exec. nginx ends with the test.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // dup2 onto the same number does nothing and would leave close-on-exec set, so that case
        // clears the flag instead. A real copy made by dup2 does not have the flag.
        if (fd == 3) ::fcntl(3, F_SETFD, 0);
        else ::dup2(fd, 3);
        const int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, 0);
        ::dup2(devnull, 1);
        ::execve(argv[0], argv.data(), envp);
        ::_exit(127);
    }
    if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    // nginx holds the socket now; were it to fail, clients are refused, not left waiting.
    ::close(listenFd_);
    listenFd_ = -1;
    // The socket listened before nginx started: the first request waits in
    // its backlog until nginx takes it.
    const HttpAnswer probe = HttpsGet(BaseUrl() + "/", caFile);
    // Nothing is published at "/", so 404 is the answer of a working server, reached through a
    // verified handshake. A failed connection leaves the status at 0.
    if (probe.status != 404) {
        throw std::runtime_error("nginx does not answer (curl " + std::to_string(probe.curlCode) + ", status " +
                                 std::to_string(probe.status) + "): " + ErrorLog());
    }
}

std::string NginxServer::AccessLog() const { return ReadAll(folder_ + "/access.log"); }
std::string NginxServer::ErrorLog() const { return ReadAll(folder_ + "/error.log"); }

// A failed handshake or connection is reported in curlCode with status 0. An HTTP error such as
// 404 still counts as a transfer for libcurl, so its body and headers are there to be checked.
HttpAnswer HttpsGet(const std::string& url, const std::string& caFile, const std::vector<std::string>& headers) {
    HttpAnswer answer;
    CURL* curl = curl_easy_init();
    curl_slist* list = nullptr;
    for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    // An empty proxy also overrides proxy variables in the environment, so the request goes
    // straight to loopback.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    // Bounds the wait in Start too, whose first request sits in the backlog until nginx takes it.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.headers);
    answer.curlCode = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    // libcurl does not copy the list, so it may be freed only after the transfer.
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    return answer;
}

}  // namespace kittest
