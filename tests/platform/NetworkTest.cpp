#include "platform/Network.h"

#include <gtest/gtest.h>

TEST(NetworkTest, LoopbackAddressesAreRecognised) {
    struct Row {
        const char* url;
        bool loopback;
    } rows[] = {
        {"http://127.0.0.1:8080/files/a.bin", true},
        {"https://localhost/x", true},
        {"http://LOCALHOST:1/", true},
        {"http://[::1]:99/a", true},
        {"http://user:pw@127.1.2.3/a", true},
        {"https://dl.corvalight.com/a.exe", false},
        {"http://localhost.example.com/", false},
        {"http://10.0.0.1/", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.url);
        EXPECT_EQ(platform::IsLoopbackUrl(r.url), r.loopback);
    }
    platform::LinuxNetwork net;
    EXPECT_TRUE(net.IsNetworkAlive("http://127.0.0.1:1/")) << "a loopback download needs no network";
}
