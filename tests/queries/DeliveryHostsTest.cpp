#include "queries/DeliveryHosts.h"

#include <gtest/gtest.h>

#include "config/CConfigure.h"
#include "config/TestSettings.h"
#include "fakes/FakeOs.h"
#include "platform/Registry.h"
#include "queries/QueryTestSupport.h"

using namespace FuntionImpl;

namespace {

class DeliveryHostsTest : public ::testing::Test {
protected:
    void SetUp() override {
        os.WriteTestSettings(
            "[Endpoints]\nAliCdnHost=pkg-ali.example.com\nAliCdnHostSister=mirror-a.example.net\n"
            "AwsCdnHost=pkg-aws.example.com\n");
        FuntionImpl::ReloadTestSettings();
        config.Update([](ConfigureFields& f) { f.softwareName = "Arbelo Reader"; });
    }
    std::optional<std::string> Counter() {
        return os.registry.GetString(platform::Hive::LocalMachine, RequestTooMuchKey(config), "RequestTooMuchTimes");
    }
    void SetCounter(const std::string& v) {
        ASSERT_TRUE(os.registry.CreateKey(platform::Hive::LocalMachine, RequestTooMuchKey(config)));
        ASSERT_TRUE(
            os.registry.SetString(platform::Hive::LocalMachine, RequestTooMuchKey(config), "RequestTooMuchTimes", v));
    }

    fakes::FakeOs os;
    CConfigure config;
};

TEST_F(DeliveryHostsTest, HostNameAndKind) {
    struct Row {
        const char* url;
        const char* host;
        int kind;
    } rows[] = {
        {"https://dl.example.com/a/setup.exe", "dl.example.com", HOST_MAIN_DELIVERY},
        {"https://cdn.example.com/setup.exe", "cdn.example.com", HOST_MAIN_DELIVERY},
        {"https://dl.ali-mirror.com/setup.exe", "dl.ali-mirror.com", HOST_MAIN_DELIVERY},  // "dl." wins over "ali"
        {"https://pkg-ali.example.com/x.exe", "pkg-ali.example.com", HOST_ALI_CDN},        // the Ali setting
        {"https://mirror-a.example.net/x.exe", "mirror-a.example.net", HOST_ALI_CDN},      // the sister brand's
        {"https://Alibaba.Example.org/x.exe", "alibaba.example.org", HOST_ALI_CDN},        // lower-cased first
        {"https://pkg-aws.example.com/x.exe", "pkg-aws.example.com", HOST_AWS_CDN},
        {"https://www.example.com/x.exe", "www.example.com", HOST_OTHER},
        {"http://127.0.0.1:8080/files/x.exe", "127.0.0.1:8080", HOST_OTHER},
        {"https://example.com", "", HOST_MAIN_DELIVERY},  // no "/" after the first "."
        {"localhost/x", "", HOST_MAIN_DELIVERY},          // no "."
        {"example.com/x.exe", "", HOST_MAIN_DELIVERY},    // no "/" before the first "."
        {"", "", HOST_MAIN_DELIVERY},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.url);
        EXPECT_EQ(GetUrlHost(r.url), r.host);
        EXPECT_EQ(GetHostKind(r.url), r.kind);
    }
    EXPECT_TRUE(IsDeliveryHostUrl("https://cdn.example.com/a"));
    EXPECT_TRUE(IsDeliveryHostUrl("https://dl.example.com/a"));
    EXPECT_FALSE(IsDeliveryHostUrl("https://www.example.com/dl.exe"));
    EXPECT_FALSE(IsDeliveryHostUrl("https://DL.example.com/a")) << "the address test is exact";
}

TEST_F(DeliveryHostsTest, DirectAddressSkipsDeliveryHosts) {
    qtest::LogCapture log;
    EXPECT_EQ(checkRemotePath(config, {"https://dl.example.com/a.exe", "https://www.example.com/a.exe"}),
              "https://www.example.com/a.exe");
    EXPECT_TRUE(log.Has(" isForbidCDN: 0"));
    EXPECT_TRUE(log.Has(" UrlUsed: https://www.example.com/a.exe"));
    EXPECT_EQ(checkRemotePath(config, {"https://cdn.example.com/a.exe"}), "");
    EXPECT_EQ(checkRemotePath(config, {}), "");
    EXPECT_EQ(log.Count(" checkRemotePath fail: -1"), 2u);
}

TEST_F(DeliveryHostsTest, TooManyRequestsCounter) {
    struct Row {
        const char* stored;  // nullptr: no value
        bool tooMuch;
        const char* after;  // value after one AddRequestTooMuchTimes
    } rows[] = {
        {nullptr, false, "1"}, {"0", false, "1"}, {"-3", false, "1"}, {"abc", false, "1"},
        {"1", false, "2"},     {"3", false, "4"}, {"4", true, "5"},   {"9", true, "10"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.stored ? r.stored : "(none)");
        os.registry.DeleteValue(platform::Hive::LocalMachine, RequestTooMuchKey(config), "RequestTooMuchTimes");
        if (r.stored) SetCounter(r.stored);
        EXPECT_EQ(IsRequestTooMuch(config), r.tooMuch);
        EXPECT_TRUE(AddRequestTooMuchTimes(config));
        EXPECT_EQ(Counter().value_or("(none)"), r.after);
    }
    qtest::LogCapture log;
    checkRemotePath(config, {"https://www.example.com/a.exe"});
    EXPECT_TRUE(log.Has(" isForbidCDN: 1"));
    EXPECT_EQ(RequestTooMuchKey(config), "SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Arbelo Reader");
}

}  // namespace
