#pragma once
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace kittest {

// Debian's nginx as a child process serving root over TLS on 127.0.0.1, with
// the snippets of deploy/nginx. The port is the OS's choice: the test binds
// and listens, and nginx takes the socket over (NGINX="3;"), so nothing can
// take the port in between. Everything nginx writes stays in folder.
class NginxServer {
public:
    NginxServer(const std::string& folder, const std::string& certFile, const std::string& keyFile);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    int Port() const { return port_; }
    std::string BaseUrl() const { return "https://127.0.0.1:" + std::to_string(port_); }
    // Starts nginx on root and waits until it answers (bounded). Throws with
    // nginx's error log when it does not.
    void Start(const std::string& root, const std::string& caFile);
    std::string AccessLog() const;
    std::string ErrorLog() const;

private:
    std::string folder_, certFile_, keyFile_;
    int listenFd_ = -1;
    int port_ = 0;
    pid_t pid_ = -1;
};

struct HttpAnswer {
    int curlCode = -1;
    long status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::string Header(const std::string& lowerName) const {
        const auto it = headers.find(lowerName);
        return it == headers.end() ? std::string() : it->second;
    }
};

// One HTTPS GET trusting caFile, with extra request headers ("Range: bytes=0-9").
HttpAnswer HttpsGet(const std::string& url, const std::string& caFile, const std::vector<std::string>& headers = {});

}  // namespace kittest
