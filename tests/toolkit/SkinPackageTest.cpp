#include <gtest/gtest.h>

#include "SkinFixtures.h"
#include "toolkit/DirectorySkinPackage.h"
#include "toolkit/ZipSkinPackage.h"

namespace toolkit {
namespace {

using toolkit_test::MakeZip;

TEST(SkinPackage, NormalizesPaths) {
    struct Row {
        const char* in;
        const char* out;
    } rows[] = {
        {"skin\\logo.png", "skin/logo.png"},
        {"skin/anima\\1.png", "skin/anima/1.png"},
        {"./skin//logo.png", "skin/logo.png"},
        {"/font.xml", "font.xml"},
        {"skin/../../etc/passwd", ""},  // never leaves the package
        {"", ""},
    };
    // An empty result stands both for an empty path and for one that climbs out:
    // "skin/../../etc/passwd" goes down one folder and up two, which ends above the root.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        EXPECT_EQ(NormalizeSkinPath(row.in), row.out);
    }
}

TEST(ZipSkinPackage, ReadsItemsFromMemory) {
    std::string zip = MakeZip({{"font.xml", "<Global/>"},
                               {"skin/logo.png", std::string("\x89PNG\0bytes", 10)},
                               {"configure/configure.xml", "<VerticalLayout/>"}});
    auto package = ZipSkinPackage::Open(zip.data(), zip.size());
    ASSERT_NE(package, nullptr);

    struct Row {
        const char* path;
        bool found;
    } rows[] = {
        {"font.xml", true},
        {"skin\\logo.png", true},  // backslashes as in layouts
        {"configure/configure.xml", true},
        {"SKIN/logo.png", false},  // names are case-sensitive
        {"skin/missing.png", false},
        {"skin", false},  // a folder is no item
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(package->Read(row.path).has_value(), row.found);
    }
    EXPECT_EQ(*package->Read("skin/logo.png"), std::string("\x89PNG\0bytes", 10));
    EXPECT_EQ(package->ItemNames().size(), 3u);
}

TEST(ZipSkinPackage, OwnCopyOutlivesTheCallersBytes) {
    std::unique_ptr<ZipSkinPackage> package;
    {
        std::string zip = MakeZip({{"a.xml", "<Window/>"}});
        package = ZipSkinPackage::OpenCopy(zip);
        // Overwriting the bytes before they are freed makes a borrowed pointer show: such a
        // package would find zeros instead of the archive.
        zip.assign(zip.size(), '\0');
    }
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(package->Read("a.xml").value_or(""), "<Window/>");
}

TEST(ZipSkinPackage, DamagedPackagesFailCleanly) {
    // A ZIP without a comment ends in a 22-byte end record, so "directory only" keeps a record
    // that refers to entries no longer there, and "cut in half" loses the record itself.
    std::string good = MakeZip({{"a.xml", std::string(4000, 'x')}});
    struct Row {
        const char* what;
        std::string bytes;
    } rows[] = {
        {"empty", ""},
        {"not a zip", "this is plain text, not an archive"},
        {"cut in half", good.substr(0, good.size() / 2)},
        {"directory only", good.substr(good.size() - 22)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(ZipSkinPackage::OpenCopy(row.bytes), nullptr);
    }
    EXPECT_EQ(ZipSkinPackage::Open(nullptr, 0), nullptr);
}

TEST(ZipSkinPackage, DamagedItemReadsAsNothing) {
    // Compressible content, so flipping bytes in the middle breaks the data
    // while the directory at the end stays intact.
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + "\n";
    std::string zip = MakeZip({{"a.xml", text}});
    // XOR with a non-zero value changes each byte it touches.
    for (size_t i = 60; i < 200 && i < zip.size(); ++i) zip[i] = static_cast<char>(zip[i] ^ 0x5A);
    auto package = ZipSkinPackage::OpenCopy(zip);
    // The package still opens, so the damage has to surface when the item is read.
    ASSERT_NE(package, nullptr);
    EXPECT_FALSE(package->Read("a.xml").has_value());
}

TEST(DirectorySkinPackage, ReadsTheSkinFolder) {
    DirectorySkinPackage package(toolkit_test::ShippedSkinDir());
    EXPECT_TRUE(package.Read("InstallMainWnd.xml").has_value());
    EXPECT_TRUE(package.Read("skin\\logo.png").has_value());
    EXPECT_FALSE(package.Read("skin").has_value());
    EXPECT_FALSE(package.Read("../CMakeLists.txt").has_value());
    EXPECT_FALSE(package.Read("installmainwnd.xml").has_value());
}

}  // namespace
}  // namespace toolkit
