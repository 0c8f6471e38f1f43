#include <gtest/gtest.h>

#include "toolkit/Markup.h"

namespace toolkit {
namespace {

MarkupRun TextRun(std::string text, TextStyle style = {}) { return MarkupRun{RunKind::Text, std::move(text), style}; }
MarkupRun Break(RunKind kind, TextStyle style = {}) { return MarkupRun{kind, {}, style}; }

// Rows pass -1 for a font or link that no tag in their text sets, and nullopt for the colour.
TextStyle Style(int font, std::optional<Color> color = std::nullopt, int link = -1, bool underline = false) {
    TextStyle s;
    s.font = font;
    s.color = color;
    s.link = link;
    s.underline = underline;
    return s;
}

TEST(Markup, ParsesRuns) {
    TextStyle bold;
    bold.bold = true;
    TextStyle target = Style(-1, std::nullopt, 0);
    target.linkTarget = "https://example.org/x";
    struct Row {
        const char* what;
        const char* text;
        std::vector<MarkupRun> runs;
    } rows[] = {
        {"plain", "Install", {TextRun("Install")}},
        {"font and colour", "{f 1}{c #000001}I've read{/c}{/f}", {TextRun("I've read", Style(1, 0xFF000001u))}},
        {"links are numbered in order",
         "{a}{u}A{/u}{/a} and {a}B{/a}",
         {TextRun("A", Style(-1, std::nullopt, 0, true)), TextRun(" and "), TextRun("B", Style(-1, std::nullopt, 1))}},
        {"a link with a target", "{a https://example.org/x}go{/a}", {TextRun("go", target)}},
        {"line break", "a{n}{/n}b", {TextRun("a"), Break(RunKind::LineBreak), TextRun("b")}},
        {"paragraph", "{p}body{/p}", {Break(RunKind::ParagraphStart), TextRun("body"), Break(RunKind::ParagraphEnd)}},
        {"unbalanced closing tags are ignored", "{f 1}Are you sure?{/c}{/f}", {TextRun("Are you sure?", Style(1))}},
        {"nesting restores the outer style",
         "{c #FF0000}r{c #00FF00}g{/c}r{/c}",
         {TextRun("r", Style(-1, 0xFFFF0000u)), TextRun("g", Style(-1, 0xFF00FF00u)),
          TextRun("r", Style(-1, 0xFFFF0000u))}},
        {"bold", "{b}x{/b}", {TextRun("x", bold)}},
        {"printf templates stay text", "{c #8BD06B}%0.f%%{/c}", {TextRun("%0.f%%", Style(-1, 0xFF8BD06Bu))}},
        {"unknown and unfinished tags stay text", "{x 1}a{f one}b{f 2", {TextRun("{x 1}a{f one}b{f 2")}},
        {"empty", "", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(ParseMarkup(row.text), row.runs);
    }
}

TEST(Markup, LinksAndPlainText) {
    const char* licenseLink =
        "{f 1}{c #000001}I've read and agreed{/c}{/f} {f 1}{a}{u}{c #8BD06B}Privacy Policy{/c}{/u}{/a}{/f}"
        "{f 1}{c #000001} and {/c}{/f}{f 1}{a}{u}{c #8BD06B}User License Agreement{/c}{/u}{/a}{/f}.";
    EXPECT_EQ(CountLinks(licenseLink), 2);
    EXPECT_EQ(MarkupToPlainText(licenseLink), "I've read and agreed Privacy Policy and User License Agreement.");
    EXPECT_EQ(CountLinks("{a}{/a}"), 1);  // an empty link still counts
    EXPECT_EQ(CountLinks("no links"), 0);
    // Each line break adds one newline and so does the end of the paragraph, while its start adds
    // none: "Title", two breaks, "Body", one end.
    EXPECT_EQ(MarkupToPlainText("{f 10}Title{/f}{n}{/n}{n}{/n}{p}Body{/p}"), "Title\n\nBody\n");

    auto runs = ParseMarkup(licenseLink);
    // Real link numbers start at 0, so -1 makes the checks below fail if no run has exactly the
    // expected text.
    int privacy = -1, agreement = -1;
    for (const auto& run : runs) {
        if (run.text == "Privacy Policy") privacy = run.style.link;
        if (run.text == "User License Agreement") agreement = run.style.link;
    }
    EXPECT_EQ(privacy, 0);
    EXPECT_EQ(agreement, 1);
}

}  // namespace
}  // namespace toolkit
