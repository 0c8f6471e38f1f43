// The error report of a failed package check, against the services simulator.
#include "install/ErrorReport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "config/TestSettings.h"
#include "fakes/FakeOs.h"
#include "support/SimServer.h"

namespace {

// DO_NOT_TRACK as the convention reads it: any value but "0" keeps the
// report, which names the product and the package address, on the machine.
TEST(ErrorReportTest, DoNotTrackKeepsTheReportHere) {
    fakes::FakeOs os;
    sim::SimServer sim;
    os.WriteTestSettings("[Settings]\n\n[Endpoints]\nAlertExceptionUrl=" + sim.Url("/api/exception/send") + "\n");
    FuntionImpl::ReloadTestSettings();
    const std::string body = "pid=301&type=2&exception_code=MD5_Check_Fail_Cfg1&other=q,p";
    struct Row {
        const char* name;
        std::optional<std::string> value;
        bool sent;
    };
    const Row rows[] = {
        // clang-format off
        {"unset", std::nullopt, true},
        {"empty", "", true},
        {"\"0\"", "0", true},
        {"\"1\"", "1", false},
        {"\"true\"", "true", false},
        {"\"yes\"", "yes", false},
        // clang-format on
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        sim.ClearRequests();
        if (row.value) os.env.Set("DO_NOT_TRACK", *row.value);
        else os.env.Unset("DO_NOT_TRACK");

        std::string response;
        const int rc = install::SendErrorReport(body, response);
        const Json::Value reports = sim.Requests("/api/exception/send");
        if (row.sent) {
            EXPECT_EQ(rc, 0);
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0]["body"].asString(), body);
            EXPECT_NE(response.find("success"), std::string::npos) << response;
        } else {
            EXPECT_EQ(rc, install::kErrorReportOptedOut);
            EXPECT_EQ(reports.size(), 0u);
            EXPECT_EQ(response, "");
        }
    }
}

}  // namespace
