#include "queries/RegionCheck.h"

#include <gtest/gtest.h>

#include <utility>

#include "config/ConfigureLabels.h"
#include "config/Settings.h"
#include "fakes/MapLabels.h"
#include "queries/QueryTestSupport.h"

namespace {

TEST(RegionCheckTest, Base64Decoding) {
    struct Row {
        const char* in;
        const char* out;
    } rows[] = {
        {"aHR0cDovL2dlby5leGFtcGxlLmNvbS9qc29u", "http://geo.example.com/json"},
        {"YQ==", "a"},
        {"YQ", "a"},             // padding optional
        {"YWJj\nZA==", "abcd"},  // line breaks skipped
        {"", ""},
        {"YQ=YQ", ""},  // data after padding
        {"Y*Q=", ""},   // not Base64
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.in);
        EXPECT_EQ(queries::DecodeBase64(r.in), r.out);
    }
}

TEST(RegionCheckTest, OnlyATwoLetterCountryIsKept) {
    // The sub-program limit is searched as a substring: "R" would match "IR".
    struct Row {
        const char* body;
        std::optional<std::string> code;
    } rows[] = {
        {R"({"countryCode":"SE"})", "SE"},
        {R"({"countryCode":"R"})", ""},
        {R"({"countryCode":"USA"})", ""},
        {R"({"countryCode":"se"})", ""},
        {R"({"countryCode":"K\nP"})", ""},
        {R"({"countryCode":"\u00c4X"})", ""},
        {R"({"countryCode":""})", ""},
        {R"({"country":"Sweden"})", ""},       // missing member
        {R"(["SE"])", ""},                     // no object
        {R"({"countryCode":)", std::nullopt},  // no JSON
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.body);
        EXPECT_EQ(queries::ParseIpCountry(r.body), r.code);
    }
}

TEST(RegionCheckTest, TheLogShowsOnlyWhatDecides) {
    struct Row {
        const char* what;
        std::string body;
        std::string logged;
    } rows[] = {
        {"the service's answer", R"({"status":"success","country":"Sweden","countryCode":"SE","city":"Lund",
            "query":"203.0.113.77"})",
         R"({"countryCode":"SE","status":"success"})"},
        {"no code", R"({"status":"fail","message":"private range","query":"192.168.1.4"})", R"({"status":"fail"})"},
        {"members of another type are left out", R"({"countryCode":{"ip":"203.0.113.77"},"status":1})", "{}"},
        {"not JSON: only its size", "203.0.113.77", "(12 bytes)"},
        {"an array: only its size", R"(["203.0.113.77"])", "(16 bytes)"},
        {"empty", "", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(queries::GeoAnswerForLog(r.body), r.logged);
    }
}

// Over plain http anyone on the path could pick the user's country.
TEST(RegionCheckTest, TheGeolocationServicesAreAskedOverHttps) {
    // Default is read instead of the configured value, because test settings may point the address
    // at a plain http simulator.
    const std::pair<const char*, std::string> addresses[] = {
        {"GeoJsonUrlBase64", queries::DecodeBase64(config::Settings::Default(config::Settings::kGeoJsonUrlBase64))},
        {"GeoCsvUrl", config::Settings::Default(config::Settings::kGeoCsvUrl)},
    };
    for (const auto& [key, url] : addresses) {
        SCOPED_TRACE(key);
        EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
    }
}

class RegionCheckQueryTest : public ::testing::Test {
protected:
    void LoadForbidden(const std::string& list) {
        fakes::MapLabels labels(std::map<std::string, std::string>{{"ForbidCountries", list}});
        config::LoadStartupLabels(env.host.config, labels);
    }
    size_t GeoRequests() { return env.Requests("/geo/json").size(); }

    qtest::SimEnvironment env;
};

TEST_F(RegionCheckQueryTest, BothSourcesDecide) {
    struct Row {
        const char* what;
        const char* forbidden;  // ForbidCountries
        const char* geo;        // geolocation body; nullptr: service unreachable
        const char* system;     // Windows region
        bool always;
        bool skipLimit;
        bool blocked;
        size_t requests;        // geolocation requests made
        const char* ipCountry;  // remembered afterwards
    } rows[] = {
        {"empty list: nothing asked", "", R"({"countryCode":"CN"})", "CN", false, false, false, 0, ""},
        {"empty list, always: asked", "", R"({"countryCode":"CN"})", "CN", true, false, false, 1, "CN"},
        {"IP forbidden", "CN", R"({"countryCode":"CN"})", "US", false, false, true, 1, "CN"},
        {"system forbidden, service unreachable", "CN", nullptr, "CN", false, false, false, 1, ""},
        {"system forbidden, answer without code", "CN", R"({"status":"success"})", "CN", false, false, true, 1, ""},
        {"system forbidden, malformed answer", "CN", R"({"countryCode":)", "CN", false, false, true, 1, ""},
        {"system forbidden, empty answer", "CN", "", "CN", false, false, false, 1, ""},
        {"code of another type", "CN", R"({"countryCode":86})", "US", false, false, false, 1, ""},
        {"answer is an array", "CN", R"(["CN"])", "US", false, false, false, 1, ""},
        {"no system region", "CN,RU", R"({"countryCode":"RU"})", "", false, false, true, 1, "RU"},
        {"nobody forbidden", "CN,RU", R"({"countryCode":"SE"})", "SE", false, false, false, 1, "SE"},
        {"lower-case entry blocks nobody", "cn", R"({"countryCode":"CN"})", "CN", false, false, false, 1, "CN"},
        {"SkipLimit", "CN", R"({"countryCode":"CN"})", "CN", true, true, false, 0, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        qtest::RecordingHost host;
        fakes::MapLabels labels(std::map<std::string, std::string>{{"ForbidCountries", r.forbidden}});
        config::LoadStartupLabels(host.config, labels);
        env.os.locale.region = r.system;
        env.WriteSettings(r.skipLimit ? "SkipLimit=1\n" : "");
        env.sim.ClearRequests();
        if (r.geo) env.Answer("/geo/json", r.geo);
        else env.Answer("/geo/json", "", 200, 0, 0, true);
        EXPECT_EQ(queries::IsNotSupport(host, r.always), r.blocked);
        EXPECT_EQ(GeoRequests(), r.requests);
        EXPECT_EQ(host.IpCountry(), r.ipCountry);
    }
}

TEST_F(RegionCheckQueryTest, TheIpCountryIsAskedUntilKnown) {
    LoadForbidden("CN");
    env.os.locale.region = "US";
    env.Answer("/geo/json", "", 200, 1, 0, true);  // the first lookup fails
    qtest::LogCapture log;
    EXPECT_FALSE(queries::IsNotSupport(env.host, false));
    EXPECT_TRUE(log.Has("Get IP address ret: 52  content: "));
    EXPECT_FALSE(log.Has(" Limit result is : ")) << "the system region is not consulted then";

    // The canned answer served one request, so the next one gets the geo answer set here.
    Json::Value geo;
    geo["countryCode"] = "CN";
    env.sim.Control("geo", geo);
    EXPECT_TRUE(queries::IsNotSupport(env.host, false));
    EXPECT_TRUE(log.Has("IP address parse success"));
    EXPECT_TRUE(log.Has("current country code : CN"));
    // The first number is the IP match, the second the system region's: CN is on the list, US is
    // not.
    EXPECT_TRUE(log.Has(" Limit result is : 1, 0"));
    EXPECT_TRUE(queries::IsNotSupport(env.host, false));
    EXPECT_EQ(GeoRequests(), 2u) << "a known country is not asked again";
}

TEST_F(RegionCheckQueryTest, ThePublicAddressStaysOutOfTheLog) {
    LoadForbidden("CN");
    Json::Value geo;
    geo["ip"] = "203.0.113.77";
    env.sim.Control("geo", geo);
    qtest::LogCapture log;
    EXPECT_FALSE(queries::IsNotSupport(env.host, false));
    EXPECT_EQ(env.host.IpCountry(), "US");
    EXPECT_TRUE(log.Has(R"(Get IP address ret: 0  content: {"countryCode":"US","status":"success"})"));
    EXPECT_FALSE(log.Has("203.0.113.77"));
    EXPECT_FALSE(log.Has("Seattle"));
}

TEST_F(RegionCheckQueryTest, TheLookupWorksOverTls) {
    sim::SimServerOptions options;
    options.tls = true;
    sim::SimServer secure(options);
    Json::Value geo;
    geo["countryCode"] = "CN";
    secure.Control("geo", geo);
    // The second simulator has its own port and certificate, so both the address and the CA file
    // must be replaced before the lookup. The request is then counted there, not in env.
    env.WriteSettings("", {{"GeoJsonUrlBase64", qtest::Base64(secure.Url("/geo/json"))}, {"CaFile", secure.CaFile()}});
    LoadForbidden("CN");
    env.os.locale.region = "US";
    EXPECT_TRUE(queries::IsNotSupport(env.host, false));
    EXPECT_EQ(secure.Requests("/geo/json").size(), 1u);
    EXPECT_EQ(env.host.IpCountry(), "CN");
}

TEST_F(RegionCheckQueryTest, SlowServiceBlocksNobody) {
    LoadForbidden("CN");
    env.os.locale.region = "CN";
    // The answer comes 500 ms after the time-out, at 1200 ms with the normal limit of 700. Both
    // sources name CN here, yet without an answer in time the result is not blocked.
    env.Answer("/geo/json", R"({"countryCode":"CN"})", 200, 0,
               static_cast<int>(qtest::SimEnvironment::kShortTimeoutMs) + 500);
    qtest::LogCapture log;
    EXPECT_FALSE(queries::IsNotSupport(env.host, false));
    EXPECT_TRUE(log.Has("Get IP address ret: 28"));
}

}  // namespace
