/*
 * Pins down the texts and values the report functions build: funnel records, the id taken from a
 * file name, language parts, traffic type, channel tag and the analytics query. The funnel record
 * and the query are compared as exact text, so order and spacing count there. The actions objects
 * are compared as parsed JSON, where they do not. Most other checks are tables of inputs that put
 * the edge cases next to the ordinary ones.
 */
#include "report/ReportText.h"

#include <gtest/gtest.h>

#include "weblog/StyledJson.h"
#include "report/Events.h"

namespace codes = report::events::flow_errors;

namespace {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. On a parse failure
// the caller still gets v and its own comparison runs as well.
Json::Value Parse(const std::string& text) {
    Json::Value v;
    EXPECT_TRUE(weblog::ParseJson(text, v)) << text;
    return v;
}

TEST(ReportText, FunnelRecordExactText) {
    report::FunnelFields f;
    f.isNew = 1;
    f.product = "Corvalight Sample";
    f.productVersion = "1.0.0";
    // Expected twice in the record, as cross_end_id and as rnclid.
    f.crossEndId = "k7Q2";
    f.toolsVersion = "2.5.0.0";
    f.toolsLang = "ja";
    f.kitType = 1;
    f.pid = 777;
    // The object goes into the record whole, under "actions"; its step is written as a number,
    // without quotes.
    const auto actions = report::FunnelActions("CoreFuncEvent", "BeforeDownload", 1, "Download", "Launch", "null");
    // Members sorted by name, tab-indented, a line break at the end.
    EXPECT_EQ(R"({
	"actions" : 
	{
		"core_func_name" : "BeforeDownload",
		"event_action" : "Launch",
		"event_category" : "Download",
		"event_label" : "null",
		"event_type" : "CoreFuncEvent",
		"func_step" : 1
	},
	"brand" : "PC",
	"cross_end_id" : "k7Q2",
	"email" : "",
	"is_new" : 1,
	"kit_type" : 1,
	"model" : "PC",
	"phone" : "",
	"pid" : 777,
	"product" : "Corvalight Sample",
	"product_version" : "1.0.0",
	"rnclid" : "k7Q2",
	"source_type" : "downloader",
	"tools_lang" : "ja",
	"tools_version" : "2.5.0.0"
}
)",
              report::FunnelRecordText(f, actions));
}

TEST(ReportText, FunnelActions) {
    struct Row {
        const char* name;
        Json::Value actual;
        std::string expected;
    };
    // An empty core function name drops the step too, so the 7 in the second row appears nowhere.
    // An empty event type becomes "event", which is also the type the map form uses.
    const Row rows[] = {
        {"with core function",
         report::FunnelActions("CoreFuncEvent", "FlowError", 2, "Download", codes::kNoLicenceLink, "null"),
         R"({"event_type":"CoreFuncEvent","core_func_name":"FlowError","func_step":2,"event_category":"Download",
             "event_action":")" +
             std::string(codes::kNoLicenceLink) + R"(","event_label":"null"})"},
        // No core function name: neither it nor the step.
        {"without core function", report::FunnelActions("Keypoint", "", 7, "CorePublicModule", "Start", "null"),
         R"({"event_type":"Keypoint","event_category":"CorePublicModule","event_action":"Start","event_label":"null"})"},
        {"empty event type", report::FunnelActions("", "Install", 3, "Download", "Done", "x"),
         R"({"event_type":"event","core_func_name":"Install","func_step":3,"event_category":"Download",
             "event_action":"Done","event_label":"x"})"},
        // Map form: entries with an empty key are left out.
        {"map form", report::FunnelExActions("Download", "Md5", {{"", ""}, {"md5", "ab12"}, {"size", "42"}}),
         R"({"event_type":"event","event_category":"Download","event_action":"Md5","md5":"ab12","size":"42"})"},
        {"map form with one empty pair", report::FunnelExActions("Download", "Retry", {{"", ""}}),
         R"({"event_type":"event","event_category":"Download","event_action":"Retry"})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Compares values, not text, so the line breaks and member order in the expected strings
        // do not matter.
        EXPECT_EQ(Parse(row.expected), row.actual);
    }
}

TEST(ReportText, CrossEndId) {
    struct Row {
        const char* file;
        const char* expected;
    };
    // In "my_app_v2.1.exe" the last "_" is at index 6 and the last "." at 11, which leaves the
    // four characters "v2.1". A missing mark, or marks in the wrong order, gives an empty id.
    const Row rows[] = {
        {"online-installer_k7Q2.exe", "k7Q2"},
        {"my_app_v2.1.exe", "v2.1"},  // last "_" to last "."
        {"online-installer", ""},     // no "_"
        {"setup_abc", ""},            // no "."
        {"setup.v2_abc", ""},         // the last "." comes before the last "_"
        {"installer_.exe", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        EXPECT_EQ(row.expected, report::CrossEndIdOf(row.file));
    }
}

TEST(ReportText, LanguageParts) {
    EXPECT_EQ(std::make_pair(std::string("English"), std::string("United States")),
              report::SplitLanguageName("English_United States"));
    EXPECT_EQ(std::make_pair(std::string("Macedonian (FYROM)"), std::string("Macedonian (FYROM)")),
              report::SplitLanguageName("Macedonian (FYROM)_Macedonian (FYROM)"));
    // A name without "_" has no two parts, and both come back as "Unknown" rather than as the name
    // itself.
    EXPECT_EQ(std::make_pair(std::string("Unknown"), std::string("Unknown")), report::SplitLanguageName("Neutral"));
}

TEST(ReportText, TrafficTypeAndChannelTag) {
    // The numbers are single sites, not ranges: 2 is PPC while its neighbours 1 and 3 are SEO, and
    // so is 75 beside 74 and 339 beside 338.
    for (int site : {2, 8, 74, 84, 206, 293, 305, 338}) EXPECT_EQ("PPC", report::TrafficTypeOf(site)) << site;
    for (int site : {0, 1, 3, 75, 339}) EXPECT_EQ("SEO", report::TrafficTypeOf(site)) << site;

    // Entries are split by ";". Each gives a site number, its default tag, and then any number of
    // "|marker>tag" choices that replace the default when the address contains the marker.
    const std::string table = "1=home;22=quay|quay-mirror>quay-m|cdn>quay-c;31=vault|/jp/>vault-jp";
    struct Row {
        int site;
        const char* url;
        const char* expected;
    };
    const Row rows[] = {
        {1, "https://dl.example.com/a.exe", "home"},
        {22, "https://QUAY-MIRROR.example.com/a.exe", "quay-m"},  // markers match the lower-cased address
        {22, "https://cdn.example.com/a.exe", "quay-c"},
        {22, "https://other.example.com/a.exe", "quay"},
        {31, "https://x.example.com/jp/a.exe", "vault-jp"},
        {99, "https://x.example.com/a.exe", "99"},  // not in the table: its own number
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(row.expected, report::ChannelTagOf(row.site, row.url, table));
    }
}

TEST(ReportText, AnalyticsQueryOrder) {
    report::AnalyticsFields f;
    f.measurementId = "G-ABCDEFGHIJ";
    f.toolsVersion = "2.5.0.0";
    f.category = "Download";
    f.action = "1.Launch";
    // An empty label still gets its place in the query, as "&ep.qv_label=".
    f.label = "";
    f.trafficType = "PPC";
    f.channelTag = "8";
    f.productName = "Clip Morpher";
    f.countryPart = "Japan";
    f.languagePart = "Japanese";
    f.osText = "Windows 10 64bit";
    // True is expected as "ep.cd8=0" at the end of the query.
    f.toolkit = true;
    // The action fills both ep.qv_action and en, and the tools version both ep.qv_productversion
    // and ep.cd1. Spaces stay as they are, as in "Clip Morpher".
    EXPECT_EQ(
        "&tid=G-ABCDEFGHIJ&ep.qv_productname=Downloader&ep.qv_productversion=2.5.0.0&ep.qv_category=Download"
        "&ep.qv_action=1.Launch&ep.qv_label=&en=1.Launch&ep.cd1=2.5.0.0&ep.cd2=PPC&ep.cd3=8"
        "&ep.cd4=Clip Morpher&ep.cd5=Japan&ep.cd6=Japanese&ep.cd7=Windows 10 64bit&ep.cd8=0",
        report::BuildAnalyticsQuery(f));
}

}  // namespace
