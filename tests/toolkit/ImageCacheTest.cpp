#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "SkinFixtures.h"
#include "toolkit/DirectorySkinPackage.h"
#include "toolkit/ImageCache.h"
#include "toolkit/ZipSkinPackage.h"

namespace toolkit {
namespace {

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ImageCache, ReadableImagesOnDisk) {
    toolkit_test::TempDir tmp;
    std::string png = ReadFile(toolkit_test::ShippedSkinDir() / "skin/logo.png");
    tmp.Write("truncated.png", png.substr(0, png.size() / 3));
    tmp.Write("empty.png", "");
    struct Row {
        const char* what;
        std::string path;
        bool readable;
    } rows[] = {
        {"png", (toolkit_test::ShippedSkinDir() / "skin/logo.png").string(), true},
        {"jpeg", (toolkit_test::TestDataDir() / "sample.jpg").string(), true},
        {"gif", (toolkit_test::TestDataDir() / "sample.gif").string(), true},
        {"bmp", (toolkit_test::ShippedSkinDir() / "scrollbar.bmp").string(), true},
        {"text named .png", (toolkit_test::TestDataDir() / "not_an_image.png").string(), false},
        {"truncated png", (tmp.Path() / "truncated.png").string(), false},
        {"empty file", (tmp.Path() / "empty.png").string(), false},
        {"missing file", (tmp.Path() / "nothing.png").string(), false},
        {"a folder", tmp.Path().string(), false},
        {"empty path", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(ImageCache::IsReadableImage(row.path), row.readable);
    }
}

TEST(ImageCache, LoadsFromThePackageAndCaches) {
    auto package = ZipSkinPackage::OpenCopy(toolkit_test::MakeZip({
        {"skin/logo.png", ReadFile(toolkit_test::ShippedSkinDir() / "skin/logo.png")},
        {"skin/photo.jpg", ReadFile(toolkit_test::TestDataDir() / "sample.jpg")},
        {"skin/anim.gif", ReadFile(toolkit_test::TestDataDir() / "sample.gif")},
        {"skin/bad.png", "not a picture"},
    }));
    ASSERT_NE(package, nullptr);
    ImageCache cache(package.get());

    auto logo = cache.Get("skin\\logo.png");
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->Width(), 80);
    EXPECT_EQ(logo->Height(), 80);
    EXPECT_TRUE(logo->HasAlpha());
    EXPECT_EQ(cache.Get("skin/logo.png"), logo);  // one entry for both spellings

    auto jpeg = cache.Get("skin/photo.jpg");
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->Width(), 24);
    EXPECT_EQ(jpeg->Height(), 16);
    auto gif = cache.Get("skin/anim.gif");
    ASSERT_NE(gif, nullptr);
    EXPECT_EQ(gif->Width(), 12);

    EXPECT_EQ(cache.Get("skin/bad.png"), nullptr);
    EXPECT_EQ(cache.Get("skin/none.png"), nullptr);
    EXPECT_EQ(cache.Get(""), nullptr);
    EXPECT_EQ(cache.Size(), 3u);
    cache.Clear();
    EXPECT_EQ(cache.Size(), 0u);
}

TEST(ImageCache, FilesByAbsolutePathAppearWhenWritten) {
    toolkit_test::TempDir tmp;
    ImageCache cache(nullptr);
    std::string path = (tmp.Path() / "banner1.png").string();
    EXPECT_EQ(cache.Get(path), nullptr);  // not downloaded yet
    tmp.Write("banner1.png", ReadFile(toolkit_test::ShippedSkinDir() / "skin/anima/1.png"));
    auto banner = cache.Get(path);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->Width(), 650);
    EXPECT_EQ(cache.Get("skin/logo.png"), nullptr);  // no package
}

TEST(ImageCache, MaskColourBecomesTransparent) {
    DirectorySkinPackage package(toolkit_test::ShippedSkinDir());
    ImageCache cache(&package);
    auto plain = cache.Get("scrollbar.bmp");
    auto masked = cache.Get("scrollbar.bmp", 0xFFFF00FFu);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(masked, nullptr);
    EXPECT_NE(plain, masked);
    EXPECT_FALSE(plain->HasAlpha());
    ASSERT_TRUE(masked->HasAlpha());
    // The corner pixel of the first cell is mask colour.
    const guchar* pixels = gdk_pixbuf_read_pixels(masked->Pixbuf());
    EXPECT_EQ(pixels[3], 0);
}

TEST(ImageCache, DecodesBytes) {
    EXPECT_NE(ImageCache::Decode(ReadFile(toolkit_test::TestDataDir() / "sample.gif")), nullptr);
    EXPECT_EQ(ImageCache::Decode(""), nullptr);
    EXPECT_EQ(ImageCache::Decode("GIF89a broken"), nullptr);
}

}  // namespace
}  // namespace toolkit
