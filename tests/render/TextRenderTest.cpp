/*
 * Checks how text is shaped, measured, painted and hit-tested, with real Pango fonts but without a
 * screen. The TextRender cases each build a RenderFixture, then either lay text out directly with
 * a TextContext or open a skin layout as a window and read back rectangles, links and pixels.
 * After SetText or a page change they call EnsureLayout before reading a rectangle, so that it
 * belongs to the new text. Many expected numbers come from the skin's layouts and the installed
 * fonts, so a change to either can move them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <pango/pangocairo.h>

#include "RecordingHandler.h"
#include "RenderFixture.h"
#include "render/FontFaces.h"
#include "toolkit/Container.h"

namespace render_test {
namespace {

using render::OffscreenRenderer;
using toolkit::Color;
using toolkit::Point;

// The family is read from the font Pango actually loaded, not from the description that asked for
// it, so a missing font package shows up here as a wrong family. The unknown face covers the
// fallback, which is the same family as for Tahoma.
TEST(FaceMap, LayoutFacesResolveToDebianFonts) {
    struct Row {
        const char* face;
        const char* family;
    } rows[] = {
        // clang-format off
        {"Tahoma", "Noto Sans"},
        {"Microsoft YaHei", "Noto Sans CJK SC"},
        {"Times New Roman", "Noto Serif"},
        {"Meiryo UI", "Noto Sans CJK JP"},
        {"batang", "Noto Serif CJK KR"},
        {"No Such Face", "Noto Sans"},
        // clang-format on
    };
    // The context is a new reference owned by the test, as are the descriptions and fonts made in
    // the loop, so each has its own free or unref.
    PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.face);
        toolkit::FontSpec fontFace;
        fontFace.face = row.face;
        fontFace.size = 13;
        PangoFontDescription* desc = render::NewFontDescription(fontFace);
        PangoFont* font = pango_context_load_font(context, desc);
        ASSERT_NE(font, nullptr);
        PangoFontDescription* got = pango_font_describe(font);
        EXPECT_STREQ(pango_font_description_get_family(got), row.family);
        // Absolute pixels: the size does not depend on the screen's DPI.
        EXPECT_TRUE(pango_font_description_get_size_is_absolute(desc));
        // Pango sizes are in units of 1/PANGO_SCALE, with PANGO_SCALE being 1024, so 13 pixels
        // read back as 13312.
        EXPECT_EQ(pango_font_description_get_size(desc), 13 * PANGO_SCALE);
        pango_font_description_free(got);
        pango_font_description_free(desc);
        g_object_unref(font);
    }
    g_object_unref(context);
}

// Lays out the texts of two groups from each language file in each of the five fonts, and fails on
// any character that neither the font nor its fallbacks can draw.
TEST(TextRender, EveryLanguageTextHasAllItsGlyphs) {
    RenderFixture f;
    auto window = f.Open("InstallMainWnd.xml", 571);
    ASSERT_NE(window, nullptr);
    render::TextContext context{&window->Document()};
    // Tahoma, Microsoft YaHei, Times New Roman, batang, Meiryo UI.
    const int fonts[] = {1, 19, 23, 25, 26};
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(OI_SKIN_DIR) + "/language")) {
        std::string file = entry.path().filename().string();
        for (const char* group : {"install_page", "message_page"}) {
            for (const auto& [key, text] : f.Texts(file, group)) {
                for (int font : fonts) {
                    toolkit::TextFormat format;
                    format.font = font;
                    format.markup = true;
                    format.wordBreak = true;
                    auto layout = f.renderer_.Text().Build(text, format, context, 400);
                    EXPECT_EQ(layout->UnknownGlyphs(), 0) << file << " " << key << " font " << font;
                    ++checked;
                }
            }
        }
    }
    // Guards against loops that pass because they found nothing to check: 20 files with 65 texts
    // in 5 fonts make 6500 layouts. Adding a language or a text to these groups changes the
    // number.
    EXPECT_EQ(checked, 20 * 65 * 5);
    auto* list = window->Find("language_combox")->AsContainer();
    for (int i = 0; i < list->ChildCount(); ++i) {
        toolkit::TextFormat format;
        // Font 23 is Times New Roman in the list above, so an item in a script which that face
        // lacks depends on fallback fonts.
        format.font = 23;
        auto layout = f.renderer_.Text().Build(list->ChildAt(i)->Text(), format, context, 0);
        EXPECT_EQ(layout->UnknownGlyphs(), 0) << list->ChildAt(i)->Text();
    }
}

TEST(TextRender, DirectionAndOverflow) {
    RenderFixture f;
    render::TextContext context;
    struct Row {
        const char* what;
        const char* text;
        bool firstCharOnTheRight;  // the text runs right to left
    } rows[] = {
        {"Latin runs left to right", "Install now", false},
        {"Arabic runs right to left", "\xd8\xaa\xd8\xab\xd8\xa8\xd9\x8a\xd8\xaa \xd8\xa7\xd9\x84\xd8\xa2\xd9\x86",
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        toolkit::TextFormat format;  // left-aligned: the box is not mirrored
        auto layout = f.renderer_.Text().Build(row.text, format, context, 300);
        PangoRectangle first, last;
        pango_layout_index_to_pos(layout->Get(), 0, &first);
        // Pango indexes by byte, as strlen counts. In the Arabic row the last byte is the second
        // half of a two-byte letter and still belongs to that letter. The x of a position is the
        // character's leading edge, so in right-to-left text the first character has the larger x.
        pango_layout_index_to_pos(layout->Get(), static_cast<int>(std::strlen(row.text)) - 1, &last);
        EXPECT_EQ(first.x > last.x, row.firstCharOnTheRight);
        PangoRectangle ink, logical;
        pango_layout_get_pixel_extents(layout->Get(), &ink, &logical);
        EXPECT_LT(logical.x, 5);  // starts at the box's left either way
    }
    toolkit::TextFormat single;
    auto cut =
        f.renderer_.Text().Build("A sentence far too long for a box only sixty pixels wide", single, context, 60);
    EXPECT_TRUE(pango_layout_is_ellipsized(cut->Get()));
    EXPECT_LE(cut->PixelSize().cx, 60);
    // The same format and width now wrap instead of ending in an ellipsis, so this flag alone
    // decides between one cut line and several whole ones.
    single.wordBreak = true;
    auto wrapped =
        f.renderer_.Text().Build("A sentence far too long for a box only sixty pixels wide", single, context, 60);
    EXPECT_FALSE(pango_layout_is_ellipsized(wrapped->Get()));
    EXPECT_GT(pango_layout_get_line_count(wrapped->Get()), 3);
}

TEST(TextRender, LicenceLineLinksAreHitAndHovered) {
    RenderFixture f;
    toolkit_test::RecordingHandler handler;
    auto window = f.Open("InstallMainWnd.xml", 371, &handler);
    ASSERT_NE(window, nullptr);
    // The map is a temporary, and its operator[] gives an empty text for a missing key, which
    // would then fail the link sequence below.
    window->SetText("license_link", f.Texts("language_english.xml", "install_page")["license_link"]);
    window->EnsureLayout();
    toolkit::Control* line = window->Find("license_link");
    const toolkit::Rect r = line->Rectangle();
    const int y = (r.top + r.bottom) / 2;

    // Along the line: plain text, link 0, " and ", link 1, the full stop.
    std::vector<int> seen;
    int firstOfLink1 = -1;
    for (int x = r.left; x < r.right; ++x) {
        int link = f.renderer_.Measurer().LinkAt(*line, {x, y});
        // Only changes are stored, so the run of pixels over one link collapses to a single entry.
        if (seen.empty() || seen.back() != link) seen.push_back(link);
        if (link == 1 && firstOfLink1 < 0) firstOfLink1 = x;
    }
    EXPECT_EQ(seen, (std::vector<int>{-1, 0, -1, 1, -1}));
    ASSERT_GT(firstOfLink1, 0);
    EXPECT_EQ(f.renderer_.Measurer().LinkAt(*line, {firstOfLink1 + 5, r.top - 3}), -1);  // above the line

    // Paints the window afresh on each call and counts pixels within 40 per channel of the hover
    // colour, which leaves out glyph edges blended far towards the background. The zero count
    // before the mouse moves shows that the colour comes from hovering alone.
    auto countHover = [&] {
        render::Surface s = f.Render(*window);
        int n = 0;
        for (int x = r.left; x < r.right; ++x) {
            for (int yy = r.top; yy < r.bottom; ++yy) {
                if (Near(OffscreenRenderer::PixelAt(s.get(), x, yy), 0xFFE18407, 40)) ++n;
            }
        }
        return n;
    };
    EXPECT_EQ(countHover(), 0);
    const Point onLink{firstOfLink1 + 5, y};
    window->MouseMove(onLink);
    EXPECT_EQ(window->HoveredLink(), 1);
    EXPECT_EQ(window->LinkControl(), line);
    EXPECT_GT(countHover(), 10);  // the window's hover colour

    // A press and release on the link give one notification, with the link's index in a. The later
    // click on plain text must leave the count at one.
    window->MouseDown(onLink);
    window->MouseUp(onLink);
    ASSERT_EQ(handler.Of("notify:link").size(), 1u);
    EXPECT_EQ(handler.Of("notify:link")[0].a, 1);
    window->MouseDown({r.left + 3, y});  // plain text: no link
    window->MouseUp({r.left + 3, y});
    EXPECT_EQ(handler.Of("notify:link").size(), 1u);
}

TEST(TextRender, TextSizedControlsAreMeasured) {
    RenderFixture f;
    auto box = f.Open("MessageBox.xml");
    ASSERT_NE(box, nullptr);
    struct Row {
        const char* text;
        int minLines;
    } rows[] = {
        {"{f 1}OK{/f}", 1},
        {"{f 1}Insufficient local disk space is detected, the remaining space on the target disk is **1**, "
         "and the required space is **2**{/c}{/f}",
         2},
    };
    // Set by the first row and used by the next, so the one-line row has to stay first.
    int oneLine = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        box->SetText("msg_describe", row.text);
        box->EnsureLayout();
        toolkit::Rect r = box->Find("msg_describe")->Rectangle();
        if (row.minLines == 1) oneLine = r.Height();
        EXPECT_GE(r.Height(), oneLine * row.minLines);
        EXPECT_GT(r.Height(), 10);
        EXPECT_NEAR((r.top + r.bottom) / 2.0, 52, 1);  // centred in the 104-pixel row
    }

    auto window = f.Open("InstallMainWnd.xml", 360);
    window->SelectPage("main_tablayout", 1);
    window->EnsureLayout();
    EXPECT_EQ(window->Find("install_minbtn")->Rectangle().Width(), 72);  // "Hide" is narrower than the minimum
    // The longer caption widens the button to the left: its right edge stays at 634 and the label
    // gives way. A width of 120, for example, would end the label at 514.
    window->SetText("install_minbtn", "Minimise to the tray");
    window->EnsureLayout();
    int wide = window->Find("install_minbtn")->Rectangle().Width();
    EXPECT_GT(wide, 100);
    EXPECT_EQ(window->Find("install_minbtn")->Rectangle().right, 634);
    EXPECT_EQ(window->Find("install_label")->Rectangle().right, 634 - wide);
}

}  // namespace
}  // namespace render_test
