/*
 * Pins down how skin attribute strings become colours, rectangles, sizes, numbers, flags,
 * name/value lists and image descriptors. Most cases are about lenient input: missing parts, stray
 * spaces and malformed text give defaults.
 */
#include <gtest/gtest.h>

#include "toolkit/AttributeParser.h"
#include "toolkit/ImageDescriptor.h"

namespace toolkit {
namespace {

TEST(AttributeParser, Colors) {
    struct Row {
        const char* text;
        Color expected;
    } rows[] = {
        {"#FF8BD06B", 0xFF8BD06Bu},  // the theme colour
        {"#198bd06b", 0x198BD06Bu},  // lower case, low alpha
        {"#8BD06B", 0xFF8BD06Bu},    // six digits are opaque
        {" #FFFFFFFF ", 0xFFFFFFFFu},
        {"#FF8BD0", 0xFFFF8BD0u},  // six digits again
        {"#FF8BD06", 0u},          // seven digits: malformed
        {"#GG8BD06B", 0u},         // not hexadecimal
        {"", 0u},
    };
    for (const auto& row : rows) {
        // The trace names the failing text, since the rows share one assertion.
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ParseColor(row.text), row.expected);
    }
}

TEST(AttributeParser, RectsSizesAndNumbers) {
    EXPECT_EQ(ParseRect("285,80,0,0"), (Rect{285, 80, 0, 0}));
    // Missing trailing numbers become zero, unlike a border size, where a single number fills all
    // four sides.
    EXPECT_EQ(ParseRect("0,90"), (Rect{0, 90, 0, 0}));
    EXPECT_EQ(ParseRect("0, 13 ,0,13"), (Rect{0, 13, 0, 13}));
    EXPECT_EQ(ParseRect(""), (Rect{}));
    EXPECT_EQ(ParseBorderSize("3"), (Rect{3, 3, 3, 3}));
    EXPECT_EQ(ParseBorderSize("1,0,2,2"), (Rect{1, 0, 2, 2}));
    EXPECT_EQ(ParseSize("23,23"), (Size{23, 23}));
    EXPECT_EQ(ParseSize("40"), (Size{40, 40}));
    // Parsing stops at the first character that is no digit, so a unit suffix is ignored.
    EXPECT_EQ(ParseInt("-12px"), -12);
    EXPECT_EQ(ParseInt("abc"), 0);
    // A number too large for int is clamped to 2147483647 and does not wrap.
    EXPECT_EQ(ParseInt("99999999999999"), 0x7fffffff);
    EXPECT_TRUE(ParseBool("true"));
    EXPECT_TRUE(ParseBool("TRUE"));
    EXPECT_TRUE(ParseBool("1"));
    EXPECT_FALSE(ParseBool("yes"));
    EXPECT_FALSE(ParseBool(""));
}

TEST(AttributeParser, AttributeListOfDefaults) {
    auto list = ParseAttributeList(
        R"(width="9" button1normalimage="file='scrollbar.bmp' source='0,0,9,9'"  x = "1" broken="tail)");
    // The unterminated last attribute is dropped, leaving three; its quote never closes.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], (std::pair<std::string, std::string>{"width", "9"}));
    // Single quotes inside a double-quoted value survive untouched, so the value can itself be
    // read as an image descriptor.
    EXPECT_EQ(list[1].second, "file='scrollbar.bmp' source='0,0,9,9'");
    EXPECT_EQ(list[2], (std::pair<std::string, std::string>{"x", "1"}));
}

TEST(ImageDescriptor, PlainPathAndModifiers) {
    ImageDescriptor plain = ParseImageDescriptor("skin\\logo.png");
    EXPECT_EQ(plain.file, "skin\\logo.png");
    // No modifiers means an unset source, which stays distinct from a source of 0,0,0,0.
    EXPECT_FALSE(plain.source.has_value());

    ImageDescriptor full = ParseImageDescriptor(
        "file='skin\\bg_message.png' corner='10,10,10,90' source='20,0,40,20' dest='0,0,650,322' mask='#FFFF00FF' "
        "hole='true' fade='128'");
    EXPECT_EQ(full.file, "skin\\bg_message.png");
    EXPECT_EQ(full.corner, (Rect{10, 10, 10, 90}));
    ASSERT_TRUE(full.source.has_value());
    EXPECT_EQ(*full.source, (Rect{20, 0, 40, 20}));
    ASSERT_TRUE(full.dest.has_value());
    EXPECT_EQ(*full.dest, (Rect{0, 0, 650, 322}));
    EXPECT_EQ(full.mask, 0xFFFF00FFu);
    EXPECT_TRUE(full.hole);
    EXPECT_EQ(full.fade, 128);

    EXPECT_TRUE(ParseImageDescriptor("").Empty());
}

}  // namespace
}  // namespace toolkit
