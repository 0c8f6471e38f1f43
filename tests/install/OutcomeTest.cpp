// What the collector, the window and the console see of each way a run ends:
// these values are fixed on the wire and in the skins, so they are spelled
// out here once more.
#include "install/Outcome.h"

#include <gtest/gtest.h>

#include "config/CConfigure.h"
#include "download/EnumErrorCode.h"
#include "queries/WindowMessages.h"

namespace {

using install::MsgInstallRunTimeOut;
using install::MsgInternetFail;
using install::MsgInternetTimeout;
using install::MsgMd5Fail;
using install::MsgUrlFail;
using install::Outcome;

TEST(OutcomeTest, DownloadResultsGiveTheirLabelBoxAndReport) {
    const struct {
        int result;
        const char* flowError;
        int box;
        const char* report;
        const char* subProgramError;
    } rows[] = {
        {EC_NetworkDown, "DL010", MsgInternetFail, nullptr, "DL010"},
        {EC_NoSpeed, "DL011", MsgInternetTimeout, nullptr, "DL011"},
        {EC_CdnFailed, "DL017", MsgInternetTimeout, nullptr, "DL017"},
        {EC_GetSizeFailed, "DL012", MsgUrlFail, nullptr, "DL012"},
        {EC_TooManyRedirects, "DL022", MsgUrlFail, "Url_Too_Many_Redirects", "DL017"},
        {EC_OpenLocalFileFailed, "DL017", MsgUrlFail, nullptr, "DL017"},
        {EC_Incomplete, "DL017", MsgUrlFail, nullptr, "DL017"},
        {EC_RangesRefused, "DL017", MsgUrlFail, nullptr, "DL017"},
        {EC_TrafficLimit, "DL017", MsgUrlFail, nullptr, "DL017"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.result);
        const install::OutcomeRow& row = install::DownloadOutcome(r.result);
        EXPECT_STREQ(row.flowError, r.flowError);
        EXPECT_EQ(row.box, r.box);
        EXPECT_EQ(install::ReportLabel(row, r.result), r.report ? r.report : "");
        EXPECT_STREQ(install::SubProgramDownloadError(r.result), r.subProgramError);
        EXPECT_EQ(row.message, MSG_DOWNLOAD_FAILED);
        EXPECT_EQ(install::MessageParam(row, r.result), r.result) << "the window gets the download's own result";
        EXPECT_EQ(install::OutcomeOfMessage(MSG_DOWNLOAD_FAILED, r.result).box, r.box) << "and shows the same box";
        EXPECT_EQ(row.consoleExit, install::kExitFailed);
    }
}

TEST(OutcomeTest, EveryEndPostsItsMessageAndTheWindowReadsItBack) {
    const struct {
        Outcome outcome;
        int message;
        int64_t wparam;
        int box;
        const char* flowError;
        std::string report;  // with the number 2
        int exit;
    } rows[] = {
        {Outcome::Finished, MSG_INSTALL_FINISHED, 0, install::kNoBox, nullptr, "", 0},
        {Outcome::DownloadOnlyDone, MSG_DOWNLOAD_ONLY_DONE, 0, install::kNoBox, nullptr, "", 0},
        {Outcome::Stopped, install::kNoMessage, 0, install::kNoBox, nullptr, "", 1},
        {Outcome::NoRoom, MSG_INSTALL_ABORTED, 0, install::kNoBox, nullptr, "", 1},
        {Outcome::DownloadFolderFailed, MSG_DOWNLOAD_FAILED, EC_OpenLocalFileFailed, MsgUrlFail, nullptr, "", 1},
        {Outcome::NoAddress, MSG_DOWNLOAD_FAILED, 14, MsgUrlFail, "DL023", "", 1},
        {Outcome::FlowStopped, MSG_DOWNLOAD_FAILED, install::kFlowErrorParam, MsgUrlFail, nullptr, "", 1},
        {Outcome::SignatureWrong, MSG_PACKAGE_CHECK_FAILED, 0, MsgMd5Fail, "DL014", "Hash_Check_Fail_Cfg2", 1},
        {Outcome::DigestAndSignatureWrong, MSG_PACKAGE_CHECK_FAILED, 0, MsgMd5Fail, "DL015", "MD5_Hash_Check_Fail_Cfg2",
         1},
        {Outcome::DownloadOnlyDigestWrong, MSG_PACKAGE_CHECK_FAILED, 0, MsgMd5Fail, "DL013", "MD5_Check_Fail_Cfg2", 1},
        {Outcome::InstallerTimedOut, MSG_INSTALL_TIMEOUT, 0, MsgInstallRunTimeOut, "DL016", "", 1},
        {Outcome::InstallerFailed, MSG_INSTALLER_FAILED, 2, install::kNoBox, "DL024", "Installer_Exit_Status_2", 1},
        {Outcome::SubProgramFailed, MSG_INSTALLER_FAILED, 2, install::kNoBox, "DL024", "Installer_Exit_Status_2", 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.outcome));
        const install::OutcomeRow& row = install::RowOf(r.outcome);
        EXPECT_EQ(row.outcome, r.outcome);
        EXPECT_EQ(row.message, r.message);
        EXPECT_EQ(install::MessageParam(row, 2), r.wparam);
        EXPECT_EQ(row.box, r.box);
        if (r.flowError) {
            EXPECT_STREQ(row.flowError, r.flowError);
        } else {
            EXPECT_EQ(row.flowError, nullptr);
        }
        EXPECT_EQ(install::ReportLabel(row, 2), r.report);
        EXPECT_EQ(row.consoleExit, r.exit);
        if (r.message != install::kNoMessage) {
            EXPECT_EQ(install::OutcomeOfMessage(r.message, r.wparam).box, r.box) << "the window's box";
        }
    }
    // Not ends of the flow: the signature holds, or the box comes before it.
    EXPECT_STREQ(install::RowOf(Outcome::DigestWrong).flowError, "DL013");
    EXPECT_EQ(install::RowOf(Outcome::DigestWrong).message, install::kNoMessage) << "the installation goes on";
    EXPECT_STREQ(install::RowOf(Outcome::InstallFolderFailed).flowError, "DL009");
    EXPECT_EQ(install::RowOf(Outcome::InstallFolderFailed).box, install::MsgPathError);
    EXPECT_STREQ(install::RowOf(Outcome::ProductStartFailed).flowError, "DL019");
    EXPECT_EQ(install::RowOf(Outcome::ProductStartFailed).box, install::MsgClickShortcutToLaunch);
}

TEST(OutcomeTest, TheFlowsOwnErrorIsNoDownloadResult) {
    for (int result = 0; result <= EC_TrafficLimit; ++result) {
        EXPECT_NE(install::kFlowErrorParam, result);
    }
    EXPECT_EQ(install::OutcomeOfMessage(MSG_DOWNLOAD_FAILED, install::kFlowErrorParam).outcome, Outcome::FlowStopped);
    EXPECT_EQ(install::OutcomeOfMessage(MSG_DOWNLOAD_FAILED, EC_Incomplete).outcome, Outcome::DownloadFailed);
}

TEST(InstallFolderRuleTest, ProductFolderIsAppendedUnlessThePathHoldsIt) {
    const struct {
        const char* path;
        FolderSeparator separator;
        const char* folder;
    } rows[] = {
        {"/data/Apps", FolderSeparator::Always, "/data/Apps/Corvalight"},
        {"/data/Apps/", FolderSeparator::Always, "/data/Apps//Corvalight"},
        {"/data/Apps/", FolderSeparator::UnlessPresent, "/data/Apps/Corvalight"},
        {"", FolderSeparator::UnlessPresent, "/Corvalight"},
        {"/data/Corvalight Tools", FolderSeparator::Always, "/data/Corvalight Tools"},
        {"/data/corvalight", FolderSeparator::Always, "/data/corvalight/Corvalight"},  // case counts
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(WithProductFolder(r.path, "Corvalight", r.separator), r.folder);
    }
}

TEST(DownloadOnlyTest, OnlyAnAddressEndingInDotExeIsAnInstaller) {
    EXPECT_FALSE(IsDownloadOnlyAddress("https://h/p/Setup.exe"));
    EXPECT_TRUE(IsDownloadOnlyAddress("https://h/p/Setup.EXE"));
    EXPECT_TRUE(IsDownloadOnlyAddress("https://h/p/app.apk"));
    EXPECT_TRUE(IsDownloadOnlyAddress("exe"));
    EXPECT_TRUE(IsDownloadOnlyAddress(""));
}

}  // namespace
