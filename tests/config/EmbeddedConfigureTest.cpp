// The configuration as the program sees it: the skin package linked into the
// binary and the raw text of its configure.xml.
#include <gtest/gtest.h>

#include "config/ConfigureLabels.h"
#include "config/EmbeddedSkin.h"
#include "toolkit/ZipSkinPackage.h"

namespace {

// Opens the linked-in bytes afresh for the caller, who owns the package and has to check it for
// null before reading.
std::unique_ptr<toolkit::ZipSkinPackage> OpenEmbedded() {
    return toolkit::ZipSkinPackage::Open(config::EmbeddedSkinData(), config::EmbeddedSkinSize());
}

}  // namespace

TEST(EmbeddedConfigureTest, EarlyCheckCutsDownloaderIdFromTheRawFile) {
    auto package = OpenEmbedded();
    ASSERT_TRUE(package);
    auto text = package->Read("configure/configure.xml");
    ASSERT_TRUE(text);
    ASSERT_EQ(text->compare(0, 3, "\xEF\xBB\xBF"), 0) << "UTF-8 with byte order mark";
    EXPECT_EQ(config::CutDownloaderId(*text), "301");
}

TEST(EmbeddedConfigureTest, CutDownloaderIdFollowsTheTextSearch) {
    struct Row {
        const char* text;
        const char* id;
    } rows[] = {
        {"<Label name=\"Downloader_id\" text=\"117\" />", "117"},
        {"\xEF\xBB\xBF<Label name=\"Downloader_id\" text=\"\" />", ""},
        {"<Label name=\"Site_id\" text=\"5\" />", ""},    // no key
        {"<Label name=\"Downloader_id\" />", ""},         // no "=" after it
        {"<Label name=\"Downloader_id\" text=\"12", ""},  // no closing quote
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(config::CutDownloaderId(r.text), r.id);
    }
}

TEST(EmbeddedConfigureTest, DamagedPackageIsRefusedCleanly) {
    std::string bytes(config::EmbeddedSkinData(), config::EmbeddedSkinData() + config::EmbeddedSkinSize());
    // A zip archive keeps its directory at the end. Half the bytes still begin like an archive but
    // have lost that directory, so opening has to give null, as it does for no bytes at all.
    bytes.resize(bytes.size() / 2);
    EXPECT_EQ(toolkit::ZipSkinPackage::OpenCopy(bytes), nullptr);
    EXPECT_EQ(toolkit::ZipSkinPackage::OpenCopy(""), nullptr);
}
