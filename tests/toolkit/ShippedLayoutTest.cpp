#include <gtest/gtest.h>

#include <set>

#include "ProgramControls.h"
#include "SkinFixtures.h"
#include "toolkit/AttributeParser.h"
#include "toolkit/Button.h"
#include "toolkit/Combo.h"
#include "toolkit/Container.h"
#include "toolkit/ControlTree.h"
#include "toolkit/DirectorySkinPackage.h"
#include "toolkit/ImageCache.h"
#include "toolkit/ImageDescriptor.h"
#include "toolkit/LayoutLoader.h"
#include "toolkit/Progress.h"
#include "toolkit/ZipSkinPackage.h"

namespace toolkit {
namespace {

using toolkit_test::ControlEx;
using toolkit_test::OptionEx;
using toolkit_test::ProgramFactory;
using toolkit_test::ProgressEx;

// The skin as a folder on disk and as the in-memory ZIP the program embeds.
enum class Source { Folder, Zip };

class ShippedLayout : public ::testing::TestWithParam<Source> {
protected:
    void SetUp() override {
        if (GetParam() == Source::Folder) {
            package_ = std::make_unique<DirectorySkinPackage>(toolkit_test::ShippedSkinDir());
        } else {
            package_ =
                ZipSkinPackage::OpenCopy(toolkit_test::MakeZip(toolkit_test::ReadTree(toolkit_test::ShippedSkinDir())));
            ASSERT_NE(package_, nullptr);
        }
    }
    LayoutDocument Load(const char* path) {
        auto doc = LayoutLoader(*package_, ProgramFactory()).Load(path);
        EXPECT_TRUE(doc.has_value()) << path;
        return doc ? std::move(*doc) : LayoutDocument{};
    }
    std::unique_ptr<SkinPackage> package_;
};

TEST_P(ShippedLayout, MainWindowControlTree) {
    LayoutDocument doc = Load("InstallMainWnd.xml");
    ASSERT_NE(doc.root, nullptr);
    EXPECT_EQ(doc.window.size, (Size{650, 560}));
    // The last number is the bottom edge, so the caption is a strip 60 high at the top of the
    // window.
    EXPECT_EQ(doc.window.caption, (Rect{0, 0, 0, 60}));
    EXPECT_EQ(doc.window.sizeBox, (Rect{4, 4, 6, 6}));
    // Window attributes are compared as the strings they were loaded as, not as parsed colours.
    EXPECT_EQ(doc.window.attributes.at("linkcolor"), "#FF28BF74");
    EXPECT_EQ(doc.window.attributes.at("linkhovercolor"), "#FFE18407");
    EXPECT_EQ(doc.fonts.size(), 28u);
    EXPECT_EQ(doc.fonts.at(17).face, "Microsoft YaHei");
    EXPECT_EQ(doc.fonts.at(17).size, 20);
    EXPECT_TRUE(doc.fonts.at(27).bold);
    EXPECT_TRUE(doc.defaults.count("VScrollBar"));
    Control* root = doc.root.get();

    struct Row {
        const char* name;
        const char* tag;
        int width, height;
        bool visible;
    } rows[] = {
        {"root_layout", "VerticalLayout", 0, 0, true},
        {"main_tablayout", "TabLayout", 0, 0, true},
        {"backgroudlayout", "VerticalLayout", 0, 371, true},
        {"page_layout", "TabLayout", 0, 0, true},
        {"text_product_name", "Text", 0, 26, true},
        {"install_btn", "Button", 200, 46, true},
        {"extra_text", "Text", 586, 35, true},
        {"layout_bottom_set", "HorizontalLayout", 0, 48, true},
        {"license_checkbox", "CheckBox", 16, 16, true},
        {"license_link", "Text", 420, 32, true},
        {"install_setting", "OptionEx", 172, 16, true},
        {"layout_install_ok", "VerticalLayout", 0, 0, true},
        {"logo_install_ok", "ControlEx", 80, 80, true},
        {"label_install_ok", "Label", 0, 26, true},
        {"start_app", "Button", 200, 46, true},
        {"layout_install_fail", "VerticalLayout", 0, 0, false},
        {"logo_install_fail", "ControlEx", 80, 80, true},
        {"label_install_fail", "Label", 0, 26, true},
        {"text_fail_advice", "Text", 586, 32, true},
        {"retry_btn", "Button", 200, 46, true},
        {"minbtn", "Button", 20, 20, true},
        {"closebtn", "Button", 20, 20, true},
        {"set_layout", "TabLayout", 0, 200, true},
        {"license_text_layout", "HorizontalLayout", 0, 1590, true},
        {"license_text", "Text", 580, 0, true},
        {"select_language_text", "Label", 0, 24, true},
        {"language_combox", "Combo", 300, 28, true},
        {"install_path_text", "Label", 0, 24, true},
        {"install_file_path_edit", "Edit", 470, 28, true},
        {"browser_btn", "Button", 110, 28, true},
        {"space_need", "Label", 150, 0, true},
        {"space_free", "Label", 150, 0, true},
        {"agree_improvement_checkbox", "CheckBox", 20, 20, true},
        {"agree_improvement", "Text", 0, 0, true},
        {"hor_banner", "HorizontalLayout", 650, 300, true},
        {"anima_text_1", "Label", 650, 92, true},
        {"anima_text_5", "Label", 650, 92, true},
        {"hor_option", "HorizontalLayout", 650, 6, true},
        {"install_label", "Label", 0, 22, true},
        {"install_minbtn", "Button", 0, 28, true},
        {"install_progress", "ProgressEx", 0, 6, true},
        {"license_english", "RichEdit", 0, 0, true},
        {"license_chinesetrad", "RichEdit", 0, 0, true},
        {"Product_config", "VerticalLayout", 0, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Control* c = FindControl(root, row.name);
        // A missing control ends the test here, because the checks below dereference it; the trace
        // tells which name it was.
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->Tag(), row.tag);
        // Width and height are the values in the loaded style; the test does not lay the tree out.
        EXPECT_EQ(c->Style().width, row.width);
        EXPECT_EQ(c->Style().height, row.height);
        // This is the control's own flag. start_app counts as visible here although its page is
        // not selected, which the next test checks with IsShownInTree.
        EXPECT_EQ(c->IsVisible(), row.visible);
    }

    // Kinds the controllers rely on.
    EXPECT_NE(FindControlAs<ProgressEx>(root, "install_progress"), nullptr);
    // The tag compared above is only a string. The typed lookup shows that the class registered in
    // ProgramFactory was really created for the element.
    EXPECT_NE(FindControlAs<OptionEx>(root, "install_setting"), nullptr);
    EXPECT_NE(FindControlAs<ControlEx>(root, "logo_install_fail"), nullptr);
    EXPECT_TRUE(FindControlAs<CheckBox>(root, "license_checkbox")->IsSelected());
}

TEST_P(ShippedLayout, MainWindowPagesAndNesting) {
    LayoutDocument doc = Load("InstallMainWnd.xml");
    ASSERT_NE(doc.root, nullptr);
    Control* root = doc.root.get();

    // The configuration follows the visible layout inside root_layout.
    auto* rootLayout = FindControlAs<Container>(root, "root_layout");
    ASSERT_EQ(rootLayout->ChildCount(), 2);
    EXPECT_EQ(rootLayout->ChildAt(0)->Name(), "main_tablayout");
    Control* config = FindControl(rootLayout->ChildAt(1), "Product_config");
    ASSERT_NE(config, nullptr);
    EXPECT_FALSE(FindControl(root, "Downloader_id")->IsShownInTree());

    auto* mainTab = FindControlAs<TabLayout>(root, "main_tablayout");
    ASSERT_EQ(mainTab->ChildCount(), 3);
    EXPECT_EQ(mainTab->SelectedIndex(), 0);
    EXPECT_EQ(mainTab->IndexOf(FindControl(root, "backgroudlayout")->Parent()), 0);
    EXPECT_EQ(mainTab->ChildAt(1)->Style().bkColor, 0xFFFFFFFFu);
    EXPECT_EQ(mainTab->ChildAt(1)->Style().height, 360);
    EXPECT_EQ(mainTab->IndexOf(FindControl(root, "license_english")->Parent()), 2);

    auto* pages = FindControlAs<TabLayout>(root, "page_layout");
    ASSERT_EQ(pages->ChildCount(), 2);
    EXPECT_EQ(pages->SelectedIndex(), 0);
    EXPECT_EQ(pages->IndexOf(FindControl(root, "layout_install_ok")->Parent()), 1);
    EXPECT_EQ(pages->IndexOf(FindControl(root, "layout_install_fail")->Parent()), 1);
    EXPECT_EQ(pages->ChildAt(0)->Style().bkImage, "file='skin\\backgroud_nologo.png' dest='0,0,650,322'");

    auto* settings = FindControlAs<TabLayout>(root, "set_layout");
    ASSERT_EQ(settings->ChildCount(), 2);
    EXPECT_EQ(settings->SelectedIndex(), 1);
    EXPECT_EQ(settings->IndexOf(FindControl(root, "license_text_layout")->Parent()), 0);
    EXPECT_TRUE(FindControl(root, "language_combox")->IsShownInTree());
    EXPECT_FALSE(FindControl(root, "license_text")->IsShownInTree());
    EXPECT_FALSE(FindControl(root, "space_free")->IsShownInTree());  // its row is hidden
    EXPECT_FALSE(FindControl(root, "start_app")->IsShownInTree());   // result page not selected

    // Eleven licence texts, each marked up with title, headings and paragraphs.
    const char* licences[] = {"license_english", "license_japanese", "license_chinese",    "license_spanish",
                              "license_german",  "license_french",   "license_russian",    "license_portuguese",
                              "license_arabic",  "license_italiano", "license_chinesetrad"};
    for (const char* name : licences) {
        SCOPED_TRACE(name);
        Control* c = FindControl(root, name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->Text().rfind("{f 10}", 0), 0u);
        EXPECT_NE(c->Text().find("{f 11}"), std::string::npos);
        EXPECT_NE(c->Text().find("{f 12}{p}"), std::string::npos);
        EXPECT_EQ(c->Style().bkColor, 0xFFFFFBF0u);
        EXPECT_EQ(c->Style().borderColor, 0x0057C0FFu);
        EXPECT_EQ(c->Style().font, 1);
    }
    EXPECT_EQ(FindControl(root, "license_korean"), nullptr);
}

TEST_P(ShippedLayout, LanguageListAndCarousel) {
    LayoutDocument doc = Load("InstallMainWnd.xml");
    ASSERT_NE(doc.root, nullptr);
    Control* root = doc.root.get();

    auto* combo = FindControlAs<Combo>(root, "language_combox");
    ASSERT_NE(combo, nullptr);
    const char* codes[] = {"en",    "ja", "zh-cn", "es", "de", "fr", "ru", "pt", "ar", "it",
                           "zh-tw", "ko", "nl",    "id", "tr", "hi", "th", "my", "se", "cz"};
    ASSERT_EQ(combo->ChildCount(), 20);
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(codes[i]);
        Control* item = combo->ChildAt(i);
        EXPECT_EQ(item->Tag(), "ListLabelElement");
        EXPECT_EQ(item->UserData(), codes[i]);
        EXPECT_EQ(item->Style().height, 28);
        EXPECT_EQ(item->Text(), " " + item->Style().toolTip);
    }
    EXPECT_EQ(combo->SelectedIndex(), 0);
    EXPECT_EQ(combo->ChildAt(1)->Text(), " \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");  // Japanese
    EXPECT_EQ(combo->SelectedText(), " English");

    auto* banner = FindControlAs<Container>(root, "hor_banner");
    ASSERT_EQ(banner->ChildCount(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        auto* slide = banner->ChildAt(i)->AsContainer();
        ASSERT_NE(slide, nullptr);
        EXPECT_EQ(slide->Style().bkImage, "skin\\anima\\" + std::to_string(i + 1) + ".png");
        EXPECT_EQ(slide->ChildAt(0)->Name(), "anima_text_" + std::to_string(i + 1));
        EXPECT_EQ(slide->ChildAt(0)->Text(), "");
    }

    auto* dots = FindControlAs<Container>(root, "hor_option");
    EXPECT_TRUE(dots->Style().floating);
    EXPECT_EQ(dots->Style().pos, (Rect{0, 284, 650, 290}));
    ASSERT_EQ(dots->ChildCount(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        auto* dot = dynamic_cast<OptionEx*>(dots->ChildAt(i));
        ASSERT_NE(dot, nullptr);
        EXPECT_EQ(dot->Group(), "image_play_option");
        EXPECT_EQ(dot->IsSelected(), i == 0);
        EXPECT_EQ(dot->Style().width, 16);
        EXPECT_EQ(dot->Style().height, 6);
        EXPECT_EQ(dot->GetAttribute("colorround"), "3,3");
    }
}

TEST_P(ShippedLayout, VisualFacts) {
    LayoutDocument doc = Load("InstallMainWnd.xml");
    ASSERT_NE(doc.root, nullptr);
    // Values are compared as attribute strings, so colours, numbers and lists must read exactly as
    // written here: "23,23" and not "23, 23".
    struct Row {
        const char* name;
        const char* attribute;
        const char* value;
    } rows[] = {
        {"install_btn", "bkcolor", "#FF8BD06B"},
        {"install_btn", "hotbkcolor", "#AA8BD06B"},
        {"install_btn", "pushedbkcolor", "#CC8BD06B"},
        {"install_btn", "disabledbkcolor", "#FFC9C9C8"},
        {"install_btn", "borderround", "23,23"},
        {"install_btn", "font", "18"},
        {"start_app", "bkcolor", "#FF8BD06B"},
        {"retry_btn", "bkcolor", "#FF8BD06B"},
        {"text_product_name", "font", "17"},
        {"text_product_name", "text", "Arbelo Picture Reader"},
        {"extra_text", "textcolor", "#FFFF612E"},
        {"extra_text", "mouse", "false"},
        {"license_link", "showhtml", "true"},
        {"license_link", "textcolor", "#FF69696E"},
        {"install_setting", "textcolor", "#FF8BD06B"},
        {"install_setting", "textpadding", "0,0,20,0"},
        {"license_checkbox", "normalimage", "skin\\checkbox_normal.png"},
        {"license_checkbox", "selectedimage", "skin\\checkbox_selected.png"},
        {"logo_install_ok", "bkcolor", "#198BD06B"},
        {"logo_install_ok", "bordercolor", "#FF8BD06B"},
        {"logo_install_ok", "bordersize", "3"},
        {"logo_install_fail", "borderround", "40,40"},
        {"text_fail_advice", "font", "19"},
        {"layout_bottom_set", "inset", "0,8,0,8"},
        {"language_combox", "font", "4"},  // sans like the label above it, not the serif 23
        {"language_combox", "dropboxsize", "300,300"},
        {"install_file_path_edit", "textpadding", "10,0,4,0"},
        {"browser_btn", "padding", "10,0,0,0"},
        {"space_free", "font", "8"},
        {"install_label", "showhtml", "true"},
        {"install_minbtn", "bordercolor", "#4C8BD06B"},
        {"install_minbtn", "minwidth", "72"},
        {"install_progress", "forecolor", "#FF8BD06B"},
        {"install_progress", "moveforeimage", "skin\\bar.png"},
        {"install_progress", "bkimage", "skin\\bkprogress.png"},
        {"install_progress", "max", "100"},
    };
    for (const auto& row : rows) {
        // The trace joins control and attribute, for example "install_btn.font", because many rows
        // share a control name.
        SCOPED_TRACE(std::string(row.name) + "." + row.attribute);
        Control* c = FindControl(doc.root.get(), row.name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->GetAttribute(row.attribute), row.value);
    }
}

TEST_P(ShippedLayout, MessageBoxAndWaitingWindow) {
    struct Row {
        const char* file;
        Size size;
        int captionBottom;
    } rows[] = {
        {"MessageBox.xml", {448, 184}, 20}, {"MessageBox_down.xml", {484, 184}, 60}, {"transWnd.xml", {320, 320}, 320}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        LayoutDocument doc = Load(row.file);
        ASSERT_NE(doc.root, nullptr);
        EXPECT_EQ(doc.window.size, row.size);
        EXPECT_EQ(doc.window.caption.bottom, row.captionBottom);
    }

    LayoutDocument box = Load("MessageBox.xml");
    ASSERT_NE(box.root, nullptr);
    Control* root = box.root.get();
    for (const char* name : {"closebtn", "btn_yes", "btn_no", "msg_describe", "msg_question", "iconimage"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(FindControl(root, name), nullptr);
    }
    EXPECT_EQ(FindControl(root, "minbtn"), nullptr);
    EXPECT_EQ(box.fonts.size(), 28u);
    EXPECT_EQ(FindControl(root, "msg_describe")->Style().width, 370);
    EXPECT_TRUE(FindControl(root, "msg_describe")->Style().showHtml);
    EXPECT_FALSE(FindControl(root, "msg_question")->IsVisible());
    EXPECT_EQ(FindControl(root, "msg_question")->Style().height, 0);
    EXPECT_EQ(FindControl(root, "btn_yes")->Style().height, 32);
    EXPECT_EQ(FindControl(root, "btn_no")->Style().padding.left, 9);
    EXPECT_EQ(FindControl(root, "iconimage")->Style().bkImage, "skin\\message_warn.png");

    LayoutDocument down = Load("MessageBox_down.xml");
    ASSERT_NE(down.root, nullptr);
    EXPECT_FALSE(FindControl(down.root.get(), "btn_no")->IsVisible());
    EXPECT_EQ(FindControl(down.root.get(), "btn_yes")->Text(), "OK");
    EXPECT_EQ(down.window.attributes.at("linkcolor"), "#FF90C34C");

    LayoutDocument wait = Load("transWnd.xml");
    ASSERT_NE(wait.root, nullptr);
    EXPECT_EQ(wait.fonts.at(0).face, "Microsoft YaHei");
    EXPECT_EQ(wait.fonts.at(0).size, 18);
    EXPECT_EQ(FindControl(wait.root.get(), "foreImage")->Style().bkImage, "skin\\gif\\bg00.png");
    EXPECT_EQ(FindControl(wait.root.get(), "version")->Text(), "Arbelo Picture Reader");
    EXPECT_EQ(FindControl(wait.root.get(), "version")->Style().width, 200);
}

// Every image a layout names loads and is large enough for its source cell.
TEST_P(ShippedLayout, ReferencedImagesExist) {
    // The cache gets a plain pointer to the package, which the fixture keeps alive for the whole
    // test.
    ImageCache images(package_.get());
    // The carousel layout names slides 4 and 5, but images for them are not required. Slide 4 is
    // even expected to be absent further down, so adding that file means changing both places.
    std::set<std::string> allowedMissing = {"skin\\anima\\4.png", "skin\\anima\\5.png"};
    std::set<std::string> seen;
    // Takes the place a value came from and the value itself. The ASSERT inside leaves only this
    // lambda, so after a missing image the walk goes on and reports the others too.
    auto check = [&](const std::string& where, const std::string& value) {
        ImageDescriptor d = ParseImageDescriptor(value);
        // An attribute may be present without naming a file; there is nothing to load then.
        if (d.Empty() || allowedMissing.count(d.file)) return;
        SCOPED_TRACE(where + ": " + value);
        auto image = images.Get(d.file, d.mask);
        ASSERT_NE(image, nullptr);
        // A set of normalized paths counts an image once, however many controls name it.
        seen.insert(NormalizeSkinPath(d.file));
        if (d.source) {
            // The right and bottom edges lie just past the last pixel of the cell, so they may
            // equal the image's width and height.
            EXPECT_LE(d.source->right, image->Width());
            EXPECT_LE(d.source->bottom, image->Height());
        }
    };
    for (const char* file : {"InstallMainWnd.xml", "MessageBox.xml", "MessageBox_down.xml", "transWnd.xml"}) {
        LayoutDocument doc = Load(file);
        ASSERT_NE(doc.root, nullptr);
        WalkControls(doc.root.get(), [&](Control& c) {
            for (const auto& [name, value] : c.Attributes()) {
                // Matching on part of the name covers bkimage, normalimage, selectedimage,
                // moveforeimage and the like without a list to maintain.
                if (name.find("image") != std::string::npos) check(c.Name() + "." + name, value);
            }
            return true;
        });
        // The defaults are kept as one attribute string per element name and must be split first.
        // Checking them here also covers an element that no control in the tree uses.
        for (const auto& [name, list] : doc.defaults) {
            for (const auto& [attr, value] : ParseAttributeList(list)) {
                if (attr.find("image") != std::string::npos) check(name + "." + attr, value);
            }
        }
    }
    // Images that code names rather than layouts: carousel slides and waiting-window frames.
    for (int i = 1; i <= 3; ++i) EXPECT_NE(images.Get("skin\\anima\\" + std::to_string(i) + ".png"), nullptr);
    EXPECT_EQ(images.Get("skin\\anima\\4.png"), nullptr);
    for (int i = 0; i <= 20; ++i) {
        char name[32];
        // The precision pads to two digits, so 0 gives bg00.png and 20 gives bg20.png. The path
        // uses forward slashes where the layouts use backslashes, so the cache has to accept both.
        snprintf(name, sizeof name, "skin/gif/bg%.2d.png", i);
        SCOPED_TRACE(name);
        auto frame = images.Get(name);
        ASSERT_NE(frame, nullptr);
        // The frames are as wide as the 320 by 320 waiting window that shows them.
        EXPECT_EQ(frame->Width(), 320);
    }
    auto logo = images.Get("skin\\logo.png");
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->Width(), 80);
    EXPECT_EQ(images.Get("skin\\button_close.png")->Width(), 80);
    // The slide is as high as the banner, whose height of 300 is checked in the first test.
    EXPECT_EQ(images.Get("skin\\anima\\1.png")->Height(), 300);
    // Without a lower bound the test would also pass if the walk met no image attributes and so
    // checked nothing.
    EXPECT_GE(seen.size(), 20u);
}

// The lambda supplies the last part of each test name, so a failure tells which package kind it
// came from. GoogleTest needs these names to be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(Sources, ShippedLayout, ::testing::Values(Source::Folder, Source::Zip),
                         [](const auto& info) { return info.param == Source::Folder ? "Folder" : "Zip"; });

}  // namespace
}  // namespace toolkit
