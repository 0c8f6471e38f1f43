/*
 * Feeds small XML layouts to LayoutLoader and checks the document that comes back: window
 * settings, fonts and the tree of controls. Load starts from a named file in a zip package built
 * in memory and follows its Include elements, while LoadText takes the markup directly and needs
 * only an empty package. Most structural checks flatten the tree into a list of names, so one
 * comparison covers nesting order as well as what was left out. Broken input is tested at both
 * levels, as an include that is skipped and as a main file that yields no document.
 */
#include <gtest/gtest.h>

#include "SkinFixtures.h"
#include "toolkit/Button.h"
#include "toolkit/Container.h"
#include "toolkit/ControlTree.h"
#include "toolkit/LayoutLoader.h"
#include "toolkit/ZipSkinPackage.h"

namespace toolkit {
namespace {

std::unique_ptr<ZipSkinPackage> Package(const std::map<std::string, std::string>& items) {
    auto package = ZipSkinPackage::OpenCopy(toolkit_test::MakeZip(items));
    // EXPECT rather than ASSERT, because the fatal macros of gtest can be used only in functions
    // that return void.
    EXPECT_NE(package, nullptr);
    return package;
}

// Names of the controls in tree order.
std::vector<std::string> Names(Control* root) {
    std::vector<std::string> names;
    WalkControls(root, [&](Control& c) {
        // Controls without a name are left out, so an unnamed wrapper does not show up in the
        // expected lists.
        if (!c.Name().empty()) names.push_back(c.Name());
        return true;
    });
    return names;
}

TEST(LayoutLoader, WindowFontsDefaultsAndNestedIncludes) {
    // The main file begins with a UTF-8 byte order mark, which the parser has to get past. The
    // backslash in sub\part.xml must find sub/part.xml. That file in turn includes leaf.xml, which
    // lies at the top of the package, so sources are resolved from the package root and not from
    // the folder of the including file.
    auto package = Package({
        {"main.xml",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<Window size=\"650,560\" caption=\"0,0,0,60\" sizebox=\"4,4,6,6\" linkcolor=\"#FF28BF74\">"
         "<Include source=\"fonts.xml\"/>"
         "<Default name=\"Button\" value=\"textcolor=&quot;#FFFFFFFF&quot; height=&quot;46&quot;\"/>"
         "<VerticalLayout name=\"root\"><Include source=\"sub\\part.xml\"/><Label name=\"after\"/></VerticalLayout>"
         "</Window>"},
        {"fonts.xml",
         "<Global><Font id=\"1\" name=\"Tahoma\" size=\"13\" default=\"true\"/>"
         "<Font id=\"2\" name=\"Tahoma\" size=\"18\" bold=\"true\"/></Global>"},
        {"sub/part.xml",
         "<HorizontalLayout name=\"part\"><Include source=\"leaf.xml\"/>"
         "<Button name=\"btn\" height=\"20\"/></HorizontalLayout>"},
        {"leaf.xml", "<Label name=\"leaf\" text=\"Caf\xC3\xA9\"/>"},
    });
    LayoutLoader loader(*package);
    auto doc = loader.Load("main.xml");
    ASSERT_TRUE(doc.has_value());
    EXPECT_TRUE(doc->hasWindow);
    EXPECT_EQ(doc->window.size, (Size{650, 560}));
    EXPECT_EQ(doc->window.caption, (Rect{0, 0, 0, 60}));
    EXPECT_EQ(doc->window.sizeBox, (Rect{4, 4, 6, 6}));
    // The window's attributes also stay available as the text that was written.
    EXPECT_EQ(doc->window.attributes.at("linkcolor"), "#FF28BF74");
    ASSERT_EQ(doc->fonts.size(), 2u);
    // Fonts are looked up by their id, so 2 means the bold font and not a position in a list.
    EXPECT_TRUE(doc->fonts.at(2).bold);
    EXPECT_EQ(doc->FindFont(7)->id, 1);  // unknown ids fall back to the default font
    // Included controls take the place of their Include element: part and its children come before
    // the label that follows the include.
    EXPECT_EQ(Names(doc->root.get()), (std::vector<std::string>{"root", "part", "leaf", "btn", "after"}));
    EXPECT_EQ(FindControl(doc->root.get(), "leaf")->Text(), "Caf\xC3\xA9");

    // Defaults come first; the element's own attributes win.
    Control* btn = FindControl(doc->root.get(), "btn");
    // The Default element stands in main.xml but reaches a button in an included file. The button
    // gets its text colour from there, while its own height of 20 replaces the default 46.
    EXPECT_EQ(btn->Style().textColor, 0xFFFFFFFFu);
    EXPECT_EQ(btn->Style().height, 20);
}

TEST(LayoutLoader, MissingAndCyclicIncludesAreSkipped) {
    // Each include before the last label fails in its own way. The one in b.xml leads back to
    // a.xml, which is still being loaded. The one in self.xml names itself as .\self.xml, so the
    // names must be normalised before they are compared. The others are missing, malformed or have
    // no source.
    auto package = Package({
        {"main.xml",
         "<Window><VerticalLayout name=\"root\">"
         "<Include source=\"missing.xml\"/>"
         "<Include source=\"a.xml\"/>"
         "<Include source=\"self.xml\"/>"
         "<Include source=\"broken.xml\"/>"
         "<Include/>"
         "<Label name=\"last\"/></VerticalLayout></Window>"},
        {"a.xml", "<VerticalLayout name=\"a\"><Include source=\"b.xml\"/></VerticalLayout>"},
        {"b.xml", "<VerticalLayout name=\"b\"><Include source=\"a.xml\"/><Label name=\"in_b\"/></VerticalLayout>"},
        {"self.xml", "<VerticalLayout name=\"self\"><Include source=\".\\self.xml\"/></VerticalLayout>"},
        {"broken.xml", "<VerticalLayout name=\"broken\">"},
    });
    LayoutLoader loader(*package);
    auto doc = loader.Load("main.xml");
    ASSERT_TRUE(doc.has_value());
    // Only the failing include drops out. Its siblings in_b and last are kept, and nothing of
    // broken.xml appears, not even its opening element.
    EXPECT_EQ(Names(doc->root.get()), (std::vector<std::string>{"root", "a", "b", "in_b", "self", "last"}));
}

TEST(LayoutLoader, FilesThatCannotBeRead) {
    // The first file has a closing tag that does not match and the second has no content. Here the
    // main file itself fails, so there is no document at all, unlike a failing include.
    auto package = Package({{"bad.xml", "<Window><VerticalLayout></Window>"}, {"empty.xml", ""}});
    LayoutLoader loader(*package);
    EXPECT_FALSE(loader.Load("bad.xml").has_value());
    EXPECT_FALSE(loader.Load("empty.xml").has_value());
    EXPECT_FALSE(loader.Load("nowhere.xml").has_value());
}

TEST(LayoutLoader, BareTreesUnknownClassesAndLeafChildren) {
    auto package = Package({});
    LayoutLoader loader(*package);
    auto doc = loader.LoadText(
        "<VerticalLayout><VerticalLayout name=\"install_page\">"
        "<Label name=\"install_btn\" text=\"Install\"/>"
        "<Gizmo name=\"odd\" width=\"5\"><Label name=\"inside_odd\"/></Gizmo>"
        "<Button name=\"leaf\"><Label name=\"inside_leaf\"/></Button>"
        "</VerticalLayout></VerticalLayout>");
    ASSERT_TRUE(doc.has_value());
    EXPECT_FALSE(doc->hasWindow);
    // The outer layout has no name and is not listed. Both inside_ labels are gone because their
    // parents, a button and a plain control, do not take children.
    EXPECT_EQ(Names(doc->root.get()), (std::vector<std::string>{"install_page", "install_btn", "odd", "leaf"}));
    Control* odd = FindControl(doc->root.get(), "odd");
    // The tag keeps the element name from the markup even though the class is a substitute, and
    // common attributes such as width still apply.
    EXPECT_EQ(odd->Tag(), "Gizmo");
    EXPECT_EQ(odd->GetClass(), "ControlUI");  // a plain control stands in
    EXPECT_EQ(odd->Style().width, 5);
}

TEST(LayoutLoader, KeepsEveryAttributeAndParsesTheCommonOnes) {
    auto package = Package({});
    LayoutLoader loader(*package);
    auto doc = loader.LoadText(
        "<HorizontalLayout name=\"row\" inset=\"0,8,0,8\" childalign=\"center\" custom=\"kept\">"
        "<Option name=\"o\" float=\"true\" pos=\"0,284,650,290\" group=\"g\" selected=\"true\" cursor=\"hand\" "
        "bkcolor=\"#7F8BD06B\" selectedbkcolor=\"#FF8BD06B\" colorround=\"3,3\" padding=\"16,0,0,0\" "
        "bordersize=\"1,0,2,2\" borderround=\"23,23\" font=\"19\" align=\"right\" textpadding=\"0,0,20,0\" "
        "showhtml=\"true\" mouse=\"false\" visible=\"false\" enabled=\"false\" userdata=\"en\" tooltip=\"tip\"/>"
        "</HorizontalLayout>");
    ASSERT_TRUE(doc.has_value());
    auto* row = dynamic_cast<HorizontalLayout*>(doc->root.get());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Inset(), (Rect{0, 8, 0, 8}));
    EXPECT_EQ(row->ChildAlign(), HAlign::Center);
    // An attribute the loader has no meaning for can still be read back by name.
    EXPECT_EQ(row->GetAttribute("custom"), "kept");

    auto* o = dynamic_cast<Option*>(row->ChildAt(0));
    ASSERT_NE(o, nullptr);
    const ControlStyle& s = o->Style();
    EXPECT_TRUE(s.floating);
    EXPECT_EQ(s.pos, (Rect{0, 284, 650, 290}));
    // The option has no width or height attribute. Both come from pos: 650 - 0 is 650 and 290 -
    // 284 is 6.
    EXPECT_EQ(s.width, 650);
    EXPECT_EQ(s.height, 6);
    EXPECT_EQ(o->Group(), "g");
    EXPECT_TRUE(o->IsSelected());
    EXPECT_EQ(s.cursor, Cursor::Hand);
    EXPECT_EQ(s.bkColor, 0x7F8BD06Bu);
    EXPECT_EQ(o->SelectedBkColor(), 0xFF8BD06Bu);
    // Read back as text, exactly as written, unlike the parsed borderround below.
    EXPECT_EQ(o->GetAttribute("colorround"), "3,3");
    EXPECT_EQ(s.padding, (Rect{16, 0, 0, 0}));
    EXPECT_EQ(s.borderSize, (Rect{1, 0, 2, 2}));
    EXPECT_EQ(s.borderRound, (Size{23, 23}));
    EXPECT_EQ(s.font, 19);
    EXPECT_EQ(s.align, HAlign::Right);
    EXPECT_EQ(s.textPadding, (Rect{0, 0, 20, 0}));
    EXPECT_TRUE(s.showHtml);
    EXPECT_FALSE(s.mouse);
    EXPECT_FALSE(o->IsVisible());
    EXPECT_FALSE(o->IsEnabled());
    EXPECT_EQ(o->UserData(), "en");
    EXPECT_EQ(s.toolTip, "tip");
    // An Option also answers to the interfaces of a button and a label, but not to that of a check
    // box.
    EXPECT_TRUE(o->HasInterface("Button"));
    EXPECT_TRUE(o->HasInterface("Label"));
    EXPECT_FALSE(o->HasInterface("CheckBox"));
}

}  // namespace
}  // namespace toolkit
