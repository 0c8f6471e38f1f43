/*
 * Checks what the functions in report::events send, by running them against a RecordingSink and
 * comparing the recorded calls with lists written out by hand. Ev, Fn, Step and Ex build the
 * expected calls, Rows pairs a sender with its list, and ExpectSame compares the two position by
 * position, so the order of calls counts as much as their fields. The table test gives every row a
 * new sink. The last two tests send through one sink, because the numbering of an error funnel
 * carries on from one call to the next.
 */
#include "report/Events.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using report::RecordingSink;
using report::UsageSink;
using Call = RecordingSink::Call;
namespace ev = report::events;

// The funnel fields stay as a new Call has them, and ExpectSame compares those too, so a sender
// that filled one in would not match. Only two rows pass true for wait: ProgramLaunch with true
// and StartWindow with 0.
Call Ev(const char* category, const char* action, const std::string& label, bool wait = false) {
    Call c;
    c.kind = "event";
    c.category = category;
    c.action = action;
    c.label = label;
    c.wait = wait;
    return c;
}

// Takes the event type as an argument because AppStart and KeypointClose send Keypoint records;
// the download funnels go through Step, which fixes the type and the category.
Call Fn(const char* eventType, const std::string& coreFunc, int step, const char* category, const std::string& action,
        bool toolkit = false) {
    Call c;
    c.kind = "funnel";
    c.eventType = eventType;
    c.coreFuncName = coreFunc;
    c.step = step;
    c.category = category;
    c.action = action;
    // The label is the word null sent as text; an empty label would not match.
    c.label = "null";
    c.toolkit = toolkit;
    return c;
}

// The download funnels' records: ("CoreFuncEvent", name, step, "Download", action, "null").
Call Step(const char* coreFunc, int step, const std::string& action, bool toolkit = false) {
    // Step 0 marks both ends of a funnel, CoreFuncStart and CoreFuncEnd, and the steps between
    // count from 1. One funnel can span several senders: Downloading gets 0 and 1 from DownStart,
    // 2 from Downloading, 3 from DownFinish and the closing 0 from DownloadEnd.
    return Fn("CoreFuncEvent", coreFunc, step, "Download", action, toolkit);
}

// Holds one key and its value. Rows without data, such as DownloadEnvReady, pass two empty strings
// and so expect one pair with an empty key, not an empty set of values.
Call Ex(const char* action, const std::string& key, const std::string& value) {
    Call c;
    c.kind = "funnelEx";
    c.category = "Download";
    c.action = action;
    c.values = {{key, value}};
    return c;
}

// The fields are checked with EXPECT, so one run shows every field that differs in every call.
void ExpectSame(const std::vector<Call>& expected, const std::vector<Call>& got) {
    // Unequal sizes end this function only, and the calling test goes on. Without the stop, the
    // loop over got would read past the end of expected whenever a sender made more calls than the
    // list holds.
    ASSERT_EQ(expected.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        // Adds the position to the row name that the table test has already put on the trace, so a
        // failure tells which call of which row differs.
        SCOPED_TRACE(i);
        const Call &e = expected[i], &g = got[i];
        EXPECT_EQ(e.kind, g.kind);
        EXPECT_EQ(e.eventType, g.eventType);
        EXPECT_EQ(e.coreFuncName, g.coreFuncName);
        EXPECT_EQ(e.step, g.step);
        EXPECT_EQ(e.category, g.category);
        EXPECT_EQ(e.action, g.action);
        EXPECT_EQ(e.label, g.label);
        EXPECT_EQ(e.values, g.values);
        EXPECT_EQ(e.wait, g.wait);
        EXPECT_EQ(e.toolkit, g.toolkit);
    }
}

struct Row {
    // Shown only in failures. Two rows for one sender need different names, as in "ClickTryAgain
    // first" and "ClickTryAgain retry", or their failures would look alike.
    const char* name;
    // Holds a plain function that needs only the sink, such as ev::AppStart, as well as a lambda
    // that supplies the other arguments.
    std::function<void(UsageSink&)> send;
    // In sending order, which differs between senders: ClickTryAgain sends its event before the
    // funnel step, NoEnoughSpace its funnel steps before the events.
    std::vector<Call> expected;
};

// The toolkit steps in the table fit two per index, placed after the plain steps: Downloading uses
// 1 to 3, so index 1 gets 4 + 2 * 1 = 6 and then 7; Installing uses 1 and 2, so index 2 gets 3 + 2
// * 2 = 7 and then 8.
const std::vector<Row>& Rows() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Texts are compared character by character: DownFinsh and CDNInfor must stand here
    // just as the senders write them. Some values are derived: 3500000 / 1048576 = 3.338 becomes
    // 3.34MB, and CbsTime drops the remainder, so 2999 gives 2 and 700 gives 0. A retry flag gives
    // First for false and Retry for true.
    static const std::vector<Row> rows = {
        // clang-format off
        {"AppStart", ev::AppStart,
         {Ev("CrashRate", "Start", ""), Fn("Keypoint", "null", 0, "CorePublicModule", "Start")}},
        {"SysOs", [](UsageSink& s) { ev::SysOs(s, "Debian 12 64bit"); }, {Ev("PC", "SysOS", "Debian 12 64bit")}},
        {"SysLanguage", [](UsageSink& s) { ev::SysLanguage(s, "ja-JP"); }, {Ev("PC", "SysLanguage", "ja-JP")}},
        {"SysScreenResolution", [](UsageSink& s) { ev::SysScreenResolution(s, 1920, 1080); },
         {Ev("PC", "SysScreenResolution", "1920*1080")}},
        {"Launch", ev::Launch,
         {Ev("Download", "1.Launch", ""), Step("BeforeDownload", 0, "CoreFuncStart"),
          Step("BeforeDownload", 1, "Launch"), Step("BeforeDownload", 0, "CoreFuncEnd")}},
        {"ClickToShowTime", [](UsageSink& s) { ev::ClickToShowTime(s, 1234); },
         {Ev("Other", "ClickToShowTime", "1234")}},
        {"CountryStartupForbidden", ev::CountryStartupForbidden, {Ev("Other", "CountryStartupForbided", "")}},
        {"CrashRateClose", [](UsageSink& s) { ev::CrashRateClose(s, "close03"); },
         {Ev("CrashRate", "Close", "close03")}},
        {"KeypointClose", [](UsageSink& s) { ev::KeypointClose(s, "Downloading"); },
         {Fn("Keypoint", "Downloading", 0, "CorePublicModule", "Close")}},
        {"DownStart", ev::DownStart,
         {Ev("Download", "2.DownStart", ""), Step("Downloading", 0, "CoreFuncStart"),
          Step("Downloading", 1, "DownStart")}},
        {"StartTime", [](UsageSink& s) { ev::StartTime(s, "2024-06-01", "20"); },
         {Ev("Download", "StartTimeDate", "2024-06-01"), Ev("Download", "StartTimeHour", "20")}},
        {"SetLanguage", [](UsageSink& s) { ev::SetLanguage(s, "Japanese"); }, {Ev("Other", "SetLanguage", "Japanese")}},
        {"SetPath", ev::SetPath, {Ev("Other", "SetPath", "")}},
        {"ClickTryAgain first", [](UsageSink& s) { ev::ClickTryAgain(s, false); },
         {Ev("Download", "8-1.ClickTryAgain", "First"), Step("Downloading", 0, "CoreFuncStart")}},
        {"ClickTryAgain retry", [](UsageSink& s) { ev::ClickTryAgain(s, true); },
         {Ev("Download", "8-1.ClickTryAgain", "Retry"), Step("Downloading", 0, "CoreFuncStart")}},
        {"ClickInstallLink", [](UsageSink& s) { ev::ClickInstallLink(s, true); },
         {Ev("Download", "8-2.ClickInstallLink", "Retry")}},
        {"ProgramLaunch waits", [](UsageSink& s) { ev::ProgramLaunch(s, true); },
         {Ev("Download", "7.ProgramLaunch", "", true), Step("Starting", 0, "CoreFuncStart"),
          Step("Starting", 1, "ProgramLaunch")}},
        {"ProgramLaunch queued", [](UsageSink& s) { ev::ProgramLaunch(s, false); },
         {Ev("Download", "7.ProgramLaunch", ""), Step("Starting", 0, "CoreFuncStart"),
          Step("Starting", 1, "ProgramLaunch")}},
        {"PackageSize", [](UsageSink& s) { ev::PackageSize(s, 3500000); }, {Ev("Other", "PackageSize", "3.34MB")}},
        {"DownFail", [](UsageSink& s) { ev::DownFail(s, false); }, {Ev("Download", "8.DownFail", "First")}},
        {"NoEnoughSpace", [](UsageSink& s) { ev::NoEnoughSpace(s, "install", 4096); },
         {Step("FlowError", 0, "CoreFuncStart"), Step("FlowError", 1, "DL008"), Ev("Other", "FlowError", "DL008"),
          Ev("Other", "NoEnoughSpace", "install_4096")}},
        {"DownloadEnvReady", ev::DownloadEnvReady, {Ex("DownloadEnvReady", "", "")}},
        {"ProcessNeedRestart", ev::ProcessNeedRestart, {Ev("Other", "ProcessNeedRestartSign", "")}},
        {"DownloadConfigReady", [](UsageSink& s) { ev::DownloadConfigReady(s, "Download_url"); },
         {Ex("DownloadConfigReady", "DownloadConfigReadyCDN", "Download_url")}},
        {"SixtyFourBitLinkReplaced", ev::SixtyFourBitLinkReplaced, {Ev("Download", "64PC32Link", "")}},
        {"Downloading", [](UsageSink& s) { ev::Downloading(s, false); },
         {Ev("Download", "3.Downloading...", "First"), Step("Downloading", 2, "Downloading")}},
        {"DownFinish", [](UsageSink& s) { ev::DownFinish(s, "AutoRetry", 42); },
         {Ev("Download", "4.DownFinsh", "AutoRetry"), Step("Downloading", 3, "DownFinsh"),
          Ev("Other", "MDownloadTime", "42")}},
        {"SliceDownloadStart", ev::SliceDownloadStart, {Ex("SliceDownloadStart", "", "")}},
        {"SliceDownloading", ev::SliceDownloading, {Ex("SliceDownloading", "", "")}},
        {"CdnInfo", [](UsageSink& s) { ev::CdnInfo(s, "206/200"); }, {Ev("Other", "CDNInfor", "206/200")}},
        {"CdnStatus", [](UsageSink& s) { ev::CdnStatus(s, "HIT"); }, {Ev("Download", "3.CDNStatus", "HIT")}},
        {"SizeProbes", [](UsageSink& s) { ev::SizeProbes(s, "error:28/Success/Null/Null/Null"); },
         {Ev("Other", "Download", "error:28/Success/Null/Null/Null")}},
        {"DownErrorCode", [](UsageSink& s) { ev::DownErrorCode(s, 4); }, {Ev("Other", "DownErrorCode", "error4")}},
        {"AverageSpeed", [](UsageSink& s) { ev::AverageSpeed(s, true, "2.5MB/s"); },
         {Ev("DownloadSpeed", "CDN", "2.5MB/s")}},
        {"DownloadEnd", [](UsageSink& s) { ev::DownloadEnd(s, "1.25MB/s", false, "10-20s", 13); },
         {Step("Downloading", 0, "CoreFuncEnd"), Ev("Other", "DownloadSpeed", "1.25MB/s"),
          Ev("DownloadTime", "Server", "10-20s"), Ev("Other", "DownloadTime", "13")}},
        {"DownloadSuccess", [](UsageSink& s) { ev::DownloadSuccess(s, "Extra_download_url"); },
         {Ex("DownloadSuccess", "DownloadSuccessCDN", "Extra_download_url")}},
        {"Md5CheckStart", ev::Md5CheckStart,
         {Ev("Download", "Md5CheckStart", ""), Step("Md5Check", 0, "CoreFuncStart"),
          Step("Md5Check", 1, "Md5CheckStart")}},
        {"Md5CheckFinish", [](UsageSink& s) { ev::Md5CheckFinish(s, 3); },
         {Ev("Download", "Md5CheckFinsh", ""), Ev("Other", "MMD5CheckTime", "3"),
          Step("Md5Check", 2, "Md5CheckFinsh")}},
        {"Md5CheckEnd", [](UsageSink& s) { ev::Md5CheckEnd(s, 4); },
         {Ev("Other", "MD5CheckTime", "4"), Step("Md5Check", 0, "CoreFuncEnd")}},
        {"ProgramInstall", [](UsageSink& s) { ev::ProgramInstall(s, true); },
         {Ev("Download", "5.ProgramInstall", "Retry"), Step("Installing", 0, "CoreFuncStart"),
          Step("Installing", 1, "ProgramInstall")}},
        {"InstallTimedOut", ev::InstallTimedOut,
         {Step("FlowError", 0, "CoreFuncStart"), Step("FlowError", 1, "DL016"), Ev("Other", "FlowError", "DL016"),
          Step("Installing", 0, "CoreFuncEnd")}},
        {"ProgramFinish", [](UsageSink& s) { ev::ProgramFinish(s, 61); },
         {Ev("Other", "MInstallTime", "61"), Step("Installing", 2, "ProgramFinsh")}},
        {"InstallEnd", [](UsageSink& s) { ev::InstallEnd(s, false, 62); },
         {Ev("Download", "6.ProgramFinsh", "First"), Step("Installing", 0, "CoreFuncEnd"),
          Ev("Other", "InstallTime", "62")}},
        {"ProductVersion", [](UsageSink& s) { ev::ProductVersion(s, "2.5.0"); },
         {Ev("Other", "ProductVersion", "2.5.0")}},
        {"StartWindow without waiting window", [](UsageSink& s) { ev::StartWindow(s, 0); },
         {Ev("Download", "9.StartWindow", "0", true), Step("Starting", 2, "StartWindow")}},
        {"StartWindow with waiting window", [](UsageSink& s) { ev::StartWindow(s, 5); },
         {Ev("Download", "9.StartWindow", "5"), Step("Starting", 2, "StartWindow")}},
        {"StartWindowToolkit", [](UsageSink& s) { ev::StartWindowToolkit(s, 3); },
         {Ev("Download", "9.StartWindowIsChToolKit", "3"), Step("Starting", 3, "StartWindow_3", true)}},
        {"StartingEnd", ev::StartingEnd, {Step("Starting", 0, "CoreFuncEnd")}},
        {"StartWindowError", [](UsageSink& s) { ev::StartWindowError(s, 2); }, {Ev("Other", "StartWindowError", "2")}},
        {"ToolkitDownloading", [](UsageSink& s) { ev::ToolkitDownloading(s, 1, "77"); },
         {Ev("Download", "3.DownloadingIsChToolKit", "77"), Step("Downloading", 6, "Downloading_77", true)}},
        {"ToolkitDownFinish", [](UsageSink& s) { ev::ToolkitDownFinish(s, 1, "77"); },
         {Ev("Download", "4.DownFinshIsChToolKit", "77"), Step("Downloading", 7, "DownFinsh_77", true)}},
        {"ToolkitDownErrorCode", [](UsageSink& s) { ev::ToolkitDownErrorCode(s, 12); },
         {Ev("Other", "DownErrorIsChToolKitErrorCode", "error12")}},
        {"ToolkitMd5CheckStart", [](UsageSink& s) { ev::ToolkitMd5CheckStart(s, 0, "77"); },
         {Ev("Download", "Md5CheckStartIsChToolKit", "77"), Step("Md5Check", 3, "Md5CheckStart_77", true)}},
        {"ToolkitMd5CheckFinish", [](UsageSink& s) { ev::ToolkitMd5CheckFinish(s, 0, "77"); },
         {Ev("Download", "Md5CheckFinshIsChToolKit", "77"), Step("Md5Check", 4, "Md5CheckFinsh_77", true)}},
        {"ToolkitProgramInstall", [](UsageSink& s) { ev::ToolkitProgramInstall(s, 2, "77"); },
         {Ev("Download", "5.ProgramInstallIsChToolKit", "77"), Step("Installing", 7, "ProgramInstall_77", true)}},
        {"ToolkitProgramFinish", [](UsageSink& s) { ev::ToolkitProgramFinish(s, 2, "77"); },
         {Ev("Download", "6.ProgramFinshIsChToolKit", "77"), Step("Installing", 8, "ProgramFinsh_77", true)}},
        {"CbsTime sync", [](UsageSink& s) { ev::CbsTime(s, true, 2999); }, {Ev("Other", "SyncGetCbsTime", "2")}},
        {"CbsTime async", [](UsageSink& s) { ev::CbsTime(s, false, 700); }, {Ev("Other", "AsyncGetCbsTime", "0")}},
        // clang-format on
    };
    return rows;
}

TEST(Events, EachEventSendsTheFieldsTheCollectorKnows) {
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        // A new sink starts the funnel numbering afresh: NoEnoughSpace and InstallTimedOut both
        // expect FlowError to open with step 0 and go on with step 1. With a shared sink the
        // second would continue at step 2, and the calls of earlier rows would be in the record
        // too.
        RecordingSink sink;
        row.send(sink);
        ExpectSame(row.expected, sink.Calls());
    }
}

// The error funnels start once, number their steps in order and end at the close.
TEST(Events, ErrorsStepTheirFunnelsAndTheCloseEndsThem) {
    RecordingSink sink;
    // The first error opens its funnel, so it makes three calls: CoreFuncStart at step 0, the code
    // at step 1, then the plain event.
    ev::FlowError(sink, "DL004");
    // Toolkit errors have a funnel of their own, with its own CoreFuncStart and its own count from
    // 1.
    ev::ToolkitFlowError(sink, "DL020");
    // The funnel is already open, so no second start is sent and the code gets step 2; the toolkit
    // error in between has not moved the number.
    ev::FlowError(sink, "DL005");
    // Ends both open funnels, the plain one first, and only then sends its own Close event.
    ev::CrashRateClose(sink, "close06");
    // Of the toolkit funnel's three records only the numbered step carries the toolkit flag; the
    // start and the end do not.
    ExpectSame({Step("FlowError", 0, "CoreFuncStart"), Step("FlowError", 1, "DL004"), Ev("Other", "FlowError", "DL004"),
                Step("FlowIsChToolKitError", 0, "CoreFuncStart"), Step("FlowIsChToolKitError", 1, "DL020", true),
                Ev("Other", "FlowErrorIsChToolKitErrorCode", "DL020"), Step("FlowError", 2, "DL005"),
                Ev("Other", "FlowError", "DL005"), Step("FlowError", 0, "CoreFuncEnd"),
                Step("FlowIsChToolKitError", 0, "CoreFuncEnd"), Ev("CrashRate", "Close", "close06")},
               sink.Calls());
}

// End marks depend on an error having gone through the same sink. None has here, so a CoreFuncEnd
// would close a funnel that was never started.
TEST(Events, ACloseWithoutErrorsEndsNoFunnel) {
    RecordingSink sink;
    ev::CrashRateClose(sink, "close01");
    // An unwanted end mark would show up as a size of two or more against the one call expected.
    ExpectSame({Ev("CrashRate", "Close", "close01")}, sink.Calls());
}

}  // namespace
