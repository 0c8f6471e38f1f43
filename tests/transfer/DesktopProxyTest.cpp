// The desktop's proxy: GNOME's settings, read by GIO's proxy resolver, when
// no proxy variable is set. The settings live in GIO's memory back end of
// this process (set in main, before GIO starts); the proxy is the test's own
// on loopback, and the address asked for does not resolve, so only a
// request through the proxy can answer.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "download/CLibcurlTool.h"
#include "fakes/FakeOs.h"
#include "platform/Network.h"
#include "platform/Os.h"
#include "support/LogCapture.h"
#include "support/SimServer.h"
#include "transfer/DesktopProxy.h"
#include "transfer/TransferPolicy.h"

namespace {

// Answers each request it accepts with "proxied" and keeps its head. One
// thread; every wait is bounded (10 s for a client).
class LoopbackProxy {
public:
    LoopbackProxy() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 8);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackProxy() { close(listener_); }
    int Port() const { return port_; }

    // Serves one request on another thread while request runs here; the head
    // it received, or "" when none came.
    template <typename Fn>
    std::string Around(Fn request) {
        std::string head;
        std::thread serve([&] { head = ServeOne(); });
        request();
        serve.join();
        return head;
    }

private:
    std::string ServeOne() {
        pollfd ready{listener_, POLLIN, 0};
        if (poll(&ready, 1, 10000) <= 0) return {};
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return {};
        std::string head;
        char buffer[4096];
        pollfd readable{client, POLLIN, 0};
        while (head.find("\r\n\r\n") == std::string::npos && poll(&readable, 1, 10000) > 0) {
            const ssize_t n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            head.append(buffer, static_cast<size_t>(n));
        }
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\nproxied";
        send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
        close(client);
        return head;
    }

    int listener_ = -1;
    int port_ = 0;
};

void SetGnomeProxy(int port) {
    GSettings* proxy = g_settings_new("org.gnome.system.proxy");
    GSettings* http = g_settings_new("org.gnome.system.proxy.http");
    const char* none[] = {nullptr};
    g_settings_set_strv(proxy, "ignore-hosts", none);
    g_settings_set_string(http, "host", "127.0.0.1");
    g_settings_set_int(http, "port", port);
    g_settings_set_boolean(http, "use-authentication", TRUE);
    g_settings_set_string(http, "authentication-user", "alice");
    g_settings_set_string(http, "authentication-password", "s3cret");
    g_settings_set_string(proxy, "mode", "manual");
    g_settings_sync();
    g_object_unref(http);
    g_object_unref(proxy);
}

TEST(DesktopProxyTest, GiosAnswerBecomesLibcurlsProxy) {
    struct Row {
        const char* what;
        std::vector<std::string> gio;
        std::optional<std::string> curl;
    };
    const Row rows[] = {
        {"no answer", {}, std::nullopt},
        {"direct", {"direct://"}, ""},
        {"http", {"http://proxy.example:3128"}, "http://proxy.example:3128"},
        {"credentials kept for libcurl",
         {"http://alice:s3cret@proxy.example:3128"},
         "http://alice:s3cret@proxy.example:3128"},
        {"https proxy", {"https://proxy.example:443"}, "https://proxy.example:443"},
        {"socks: version 5, names resolved by the proxy",
         {"socks://proxy.example:1080"},
         "socks5h://proxy.example:1080"},
        {"socks5 as GIO means it", {"socks5://proxy.example:1080"}, "socks5h://proxy.example:1080"},
        {"socks4a", {"socks4a://proxy.example:1080"}, "socks4a://proxy.example:1080"},
        {"an unknown kind is passed over", {"ftp://proxy.example:21", "http://p:8080"}, "http://p:8080"},
        {"the first usable wins", {"http://a:1", "direct://"}, "http://a:1"},
        {"nothing usable", {"ftp://proxy.example:21"}, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(transfer::CurlProxyFrom(row.gio), row.curl);
    }
}

TEST(DesktopProxyTest, AnyProxyVariableLeavesTheChoiceToLibcurl) {
    fakes::FakeOs os;
    EXPECT_FALSE(transfer::ProxyVariableSet(os.env));
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        SCOPED_TRACE(name);
        os.env.Set(name, "");
        EXPECT_FALSE(transfer::ProxyVariableSet(os.env)) << "empty counts as unset";
        os.env.Set(name, "http://proxy.example:3128");
        EXPECT_TRUE(transfer::ProxyVariableSet(os.env));
        os.env.Unset(name);
    }
}

// The settings are GNOME's; the request goes through the proxy they name,
// with its credentials, and the log names the proxy without them. Set a
// variable, and GIO is not asked.
TEST(DesktopProxyTest, GnomeSettingsSendRequestsThroughTheirProxy) {
    fakes::FakeOs os;
    platform::LinuxNetwork desktop;
    platform::ScopedService<platform::Network> real(&platform::Services::network, &desktop);
    support::LogCapture log;
    LoopbackProxy proxy;
    SetGnomeProxy(proxy.Port());
    transfer::GlobalInit();
    CLibcurlTool tool;
    ASSERT_TRUE(tool.hasHandle());

    const std::string url = "http://downloads.example.invalid/files/a.bin?key=private";
    std::string body;
    int rc = -1;
    const std::string head = proxy.Around([&] { rc = tool.httpGet(url, body, true); });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(body, "proxied");
    EXPECT_EQ(head.rfind("GET " + url + " HTTP/1.1\r\n", 0), 0u) << head;
    EXPECT_NE(head.find("Proxy-Authorization: Basic YWxpY2U6czNjcmV0\r\n"), std::string::npos) << head;  // alice:s3cret
    const std::string line =
        " Desktop proxy for http://downloads.example.invalid: http://***@127.0.0.1:" + std::to_string(proxy.Port());
    EXPECT_EQ(log.CountLines(line), 1u);
    EXPECT_EQ(log.CountContaining("s3cret"), 0u);

    // Asked again: the same answer, not logged again.
    body.clear();
    proxy.Around([&] { rc = tool.httpGet(url, body, true); });
    EXPECT_EQ(body, "proxied");
    EXPECT_EQ(log.CountLines(line), 1u);

    // This machine's own addresses never go through it.
    sim::SimServer local;
    local.AddVirtualFile("/files/a.bin", 16, 1);
    body.clear();
    EXPECT_EQ(tool.httpGet(local.Url("/files/a.bin"), body, true), 0);
    EXPECT_EQ(body.size(), 16u) << "the loopback server answered: " << body;
    EXPECT_EQ(log.CountContaining("Desktop proxy for http://127.0.0.1"), 0u);

    // A variable (here: no proxy for this host) is libcurl's to follow.
    os.env.Set("no_proxy", "downloads.example.invalid");
    setenv("no_proxy", "downloads.example.invalid", 1);
    body.clear();
    rc = tool.httpGet("http://downloads.example.invalid/other.bin", body, false);
    unsetenv("no_proxy");
    EXPECT_EQ(rc, CURLE_COULDNT_RESOLVE_HOST) << "went through the desktop's proxy: " << body;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything of GIO: GNOME's resolver, reading this process's memory.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("GIO_USE_PROXY_RESOLVER", "gnome", 1);
    setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
        unsetenv(name);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
