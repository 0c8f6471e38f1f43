// The proxy diagnostic of the install flow: what reaches the log.
#include "platform/Proxy.h"

#include <gtest/gtest.h>

#include <string>

#include "fakes/FakeOs.h"
#include "support/LogCapture.h"

namespace {

TEST(ProxyTest, CredentialsAreHidden) {
    struct Row {
        const char* what;
        const char* value;
        const char* shown;
    } rows[] = {
        {"user and password", "http://alice:s3cret@proxy.example:3128", "http://***@proxy.example:3128"},
        {"user only", "https://alice@proxy.example:8443/", "https://***@proxy.example:8443/"},
        {"no scheme", "alice:s3cret@proxy.example:3128", "***@proxy.example:3128"},
        {"an unencoded @ in the password", "socks5h://alice:p@ss@proxy.example:1080",
         "socks5h://***@proxy.example:1080"},
        {"a :// inside the password", "alice:x://y@proxy.example", "***@proxy.example"},
        {"no credentials", "http://proxy.example:3128", "http://proxy.example:3128"},
        {"a no_proxy list", "localhost,127.0.0.1,.corp.example", "localhost,127.0.0.1,.corp.example"},
        {"empty", "", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(platform::HideProxyCredentials(r.value), r.shown);
    }
}

TEST(ProxyTest, TheLogNeverShowsAPassword) {
    fakes::FakeOs os;
    os.env.Set("http_proxy", "http://alice:s3cret@proxy.example:3128");
    os.env.Set("HTTPS_PROXY", "http://bob:hunter2@secure.example:8443");
    os.env.Set("no_proxy", "localhost,127.0.0.1");
    support::LogCapture log;
    EXPECT_EQ(platform::GetIEProxyConfig(), 3);
    EXPECT_TRUE(log.HasLine(" Proxy info1: http://***@proxy.example:3128"));
    EXPECT_TRUE(log.HasLine(" Proxy info2: http://***@secure.example:8443"));
    EXPECT_TRUE(log.HasLine(" Proxy info3: localhost,127.0.0.1"));
    for (const char* secret : {"s3cret", "hunter2", "alice", "bob"}) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(log.CountContaining(secret), 0u);
    }
}

}  // namespace
