/*
 * Places controls and compares their rectangles with exact numbers. The first test runs LayoutPass
 * directly on small XML snippets, one layout rule per row. The fixture tests load the shipped main
 * window into a headless window system with a fake clock, and there layout is lazy: a change only
 * marks work to do, and EnsureLayout or a request for a rectangle carries it out. The value
 * EnsureLayout returns shows whether anything had to be placed, with 0 meaning that the layout was
 * up to date. The expected numbers depend on the shipped skin, so a change to its layout can
 * change them.
 */
#include <gtest/gtest.h>

#include "ProgramControls.h"
#include "SkinFixtures.h"
#include "fakes/FakeClock.h"
#include "toolkit/Container.h"
#include "toolkit/ControlTree.h"
#include "toolkit/DirectorySkinPackage.h"
#include "toolkit/HeadlessWindow.h"
#include "toolkit/HeadlessWindowSystem.h"
#include "toolkit/LayoutLoader.h"
#include "toolkit/LayoutPass.h"

namespace toolkit {
namespace {

// A control's name and where it must end up. The rectangle holds left, top, right and bottom
// edges, not a width and height: {10, 8, 90, 28} is 80 wide and 20 high.
struct Expect {
    const char* name;
    Rect rect;
};

// All rows use an area 100 wide and 200 high. In the first, the inset leaves 190 in height; a
// takes 25 with its padding and d takes 10, so b and c share 155 as 77 and 78. The hidden control
// takes nothing.
TEST(LayoutPass, PlacesSmallLayouts) {
    DirectorySkinPackage package(toolkit_test::ShippedSkinDir());
    LayoutLoader loader(package);
    // With childpadding, the two gaps of 4 and the fixed 20 leave 72, or 36 for each auto child.
    // The child with a maximum stops at 10, and its unused 26 are not handed to the other. For
    // centring, three children of 16 leave 52 free, so the first starts at 26.
    struct Row {
        const char* what;
        const char* xml;
        std::vector<Expect> expected;
    } rows[] = {
        {"fixed, padding, hidden, auto shares with a minimum",
         R"(<VerticalLayout inset="10,5,10,5">
              <Control name="a" height="20" padding="0,3,0,2"/>
              <Control name="hidden" height="50" visible="false"/>
              <Control name="b"/>
              <Control name="c" minheight="40"/>
              <Control name="d" width="30" height="10"/>
            </VerticalLayout>)",
         {{"a", {10, 8, 90, 28}}, {"b", {10, 30, 90, 107}}, {"c", {10, 107, 90, 185}}, {"d", {10, 185, 40, 195}}}},
        {"fixed sizes are never shrunk; the overflow lies outside",
         R"(<HorizontalLayout><Control name="a" width="80"/><Control name="b" width="60"/></HorizontalLayout>)",
         {{"a", {0, 0, 80, 200}}, {"b", {80, 0, 140, 200}}}},
        {"auto children share the rest, child padding, a maximum",
         R"(<HorizontalLayout childpadding="4"><Control name="a" width="20"/><Control name="b"/>
              <Control name="c" maxwidth="10"/></HorizontalLayout>)",
         {{"a", {0, 0, 20, 200}}, {"b", {24, 0, 60, 200}}, {"c", {64, 0, 74, 200}}}},
        {"childalign and childvalign centre fixed children",
         R"(<HorizontalLayout childalign="center" childvalign="vcenter">
              <Control name="a" width="16" height="6"/><Control name="b" width="16" height="6"/>
              <Control name="c" width="16" height="6"/></HorizontalLayout>)",
         {{"a", {26, 97, 42, 103}}, {"b", {42, 97, 58, 103}}, {"c", {58, 97, 74, 103}}}},
        {"childalign right and childvalign bottom in a column",
         R"(<VerticalLayout childalign="right" childvalign="bottom"><Control name="a" width="30" height="10"/></VerticalLayout>)",
         {{"a", {70, 190, 100, 200}}}},
        {"float and pos are relative to the parent",
         R"(<VerticalLayout inset="3,3,3,3"><Control height="50"/><HorizontalLayout name="box" height="40">
              <Control name="f" float="true" pos="5,6,25,16"/></HorizontalLayout></VerticalLayout>)",
         {{"box", {3, 53, 97, 93}}, {"f", {8, 59, 28, 69}}}},
        {"a tab layout places its selected page only",
         R"(<TabLayout selectedid="1"><Control name="p0"/>
              <VerticalLayout name="p1" height="30"><Control name="x"/></VerticalLayout></TabLayout>)",
         {{"p0", {0, 0, 0, 0}}, {"p1", {0, 0, 100, 30}}, {"x", {0, 0, 100, 30}}}},
        {"children of a plain container fill it",
         R"(<Container inset="2,2,2,2"><Control name="a"/><Control name="b" height="10"/></Container>)",
         {{"a", {2, 2, 98, 198}}, {"b", {2, 2, 98, 12}}}},
        {"a box whose children are all hidden takes no space; an empty one shares",
         R"(<VerticalLayout><VerticalLayout name="a"><Control visible="false"/></VerticalLayout>
              <VerticalLayout name="b"/><Control name="c"/></VerticalLayout>)",
         {{"a", {0, 0, 100, 0}}, {"b", {0, 0, 100, 100}}, {"c", {0, 100, 100, 200}}}},
        {"text-sized controls keep their minimum without a measurer",
         R"(<HorizontalLayout><Button name="a" autocalcwidth="true" minwidth="72"/><Control name="b"/></HorizontalLayout>)",
         {{"a", {0, 0, 72, 200}}, {"b", {72, 0, 100, 200}}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto doc = loader.LoadText(row.xml);
        ASSERT_TRUE(doc && doc->root);
        // The null argument stands for the text measurer. Without one, a button that sizes itself
        // to its text falls back to its minimum width of 72, which leaves 28 for its neighbour.
        LayoutPass(nullptr).Place(*doc->root, {0, 0, 100, 200});
        for (const auto& e : row.expected) {
            SCOPED_TRACE(e.name);
            Control* c = FindControl(doc->root.get(), e.name);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->Rectangle(), e.rect);
        }
    }
}

class MainWindowLayout : public ::testing::Test {
protected:
    // Members are initialised in the order of their declaration, so the clock and the package must
    // stay declared above the system that is built from them. The window comes last and is
    // therefore destroyed first.
    MainWindowLayout()
        : package_(toolkit_test::ShippedSkinDir()), system_(package_, clock_, toolkit_test::ProgramFactory()) {
        window_ = system_.CreateHeadlessWindow("InstallMainWnd.xml", nullptr);
    }
    // Checked here because a fatal gtest assertion cannot be used in a constructor. If it fails,
    // the test body does not run.
    void SetUp() override { ASSERT_NE(window_, nullptr); }
    Rect At(const char* name) {
        // Brings the layout up to date first, so that the rectangle reflects changes made just
        // before the call.
        window_->EnsureLayout();
        Control* c = window_->Find(name);
        // An unknown name gives a rectangle that no test expects, so the comparison fails with
        // readable values instead of following a null pointer.
        return c != nullptr ? c->Rectangle() : Rect{-1, -1, -1, -1};
    }

    fakes::FakeClock clock_;
    DirectorySkinPackage package_;
    HeadlessWindowSystem system_;
    std::unique_ptr<HeadlessWindow> window_;
};

TEST_F(MainWindowLayout, WelcomeAndSettingsPanel) {
    // At this height the settings panel fits under the page: 371 for the upper part and 200 for
    // set_layout.
    window_->ResizeWindow(571);
    const Expect expected[] = {
        {"install_btn", {225, 218, 425, 264}},
        {"extra_text", {32, 274, 618, 309}},
        {"layout_bottom_set", {0, 323, 650, 371}},
        {"license_checkbox", {16, 339, 32, 355}},
        {"license_link", {42, 331, 462, 363}},
        {"install_setting", {462, 339, 634, 355}},
        {"minbtn", {595, 10, 615, 30}},
        {"closebtn", {620, 10, 640, 30}},
        {"set_layout", {0, 371, 650, 571}},
        {"language_combox", {30, 415, 330, 443}},
        {"install_file_path_edit", {30, 487, 500, 515}},
        {"browser_btn", {510, 487, 620, 515}},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(At(e.name), e.rect);
    }
}

TEST_F(MainWindowLayout, RunningPage) {
    window_->ResizeWindow(360);
    // A tab layout places only its selected page, so the controls of this page have no useful
    // rectangles until it is selected.
    window_->SelectPage("main_tablayout", 1);
    const Expect expected[] = {
        // clang-format off
        {"hor_banner", {0, 0, 650, 300}},
        {"hor_option", {0, 284, 650, 290}},
        {"anima_option_1", {285, 284, 301, 290}},
        {"anima_option_5", {349, 284, 365, 290}},
        {"install_label", {16, 316, 562, 338}},
        {"install_minbtn", {562, 313, 634, 341}},
        {"install_progress", {0, 354, 650, 360}},
        // clang-format on
    };
    // The option buttons are centred in the 650 wide strip: the first starts at 285 and the fifth
    // ends at 365, which leaves 285 on either side.
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(At(e.name), e.rect);
    }
}

TEST_F(MainWindowLayout, RunsAgainOnlyAfterAMutation) {
    window_->ResizeWindow(571);
    EXPECT_GT(window_->EnsureLayout(), 0);
    EXPECT_EQ(window_->EnsureLayout(), 0);  // nothing changed
    // The rows build on one another, so their order matters. Hiding extra_text raises the bottom
    // bar by 58, from 323 to 265, and the later checkbox rows expect a top of 281 instead of 339
    // for that reason. The inset then moves the checkbox from 16 to 36, and removing the first
    // child brings it back to 20.
    struct Row {
        const char* what;
        std::function<void()> change;
        Expect after;
    } rows[] = {
        {"text", [&] { window_->SetText("install_btn", "Go"); }, {"install_btn", {225, 218, 425, 264}}},
        {"visibility", [&] { window_->SetVisible("extra_text", false); }, {"layout_bottom_set", {0, 265, 650, 313}}},
        {"fixed height", [&] { window_->SetFixedHeight("backgroudlayout", 300); }, {"set_layout", {0, 300, 650, 500}}},
        {"inset",
         [&] {
             window_->SetInset("layout_bottom_set", {20, 8, 0, 8});
         },
         {"license_checkbox", {36, 281, 52, 297}}},
        {"children", [&] { window_->RemoveChildAt("layout_bottom_set", 0); }, {"license_checkbox", {20, 281, 36, 297}}},
        {"page", [&] { window_->SelectPage("page_layout", 1); }, {"start_app", {225, 240, 425, 286}}},
        {"window height", [&] { window_->ResizeWindow(371); }, {"root_layout", {0, 0, 650, 371}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        row.change();
        // A change must cause a layout run even if the rectangle stays the same, as with the new
        // button text. The second call then shows that one run was enough.
        EXPECT_GT(window_->EnsureLayout(), 0);
        EXPECT_EQ(window_->EnsureLayout(), 0);
        EXPECT_EQ(At(row.after.name), row.after.rect);
    }
}

TEST_F(MainWindowLayout, AddedControlIsPlacedWhenItsRectangleIsAskedFor) {
    // An animation adds a slide and reads where it sits before any paint.
    window_->ResizeWindow(360);
    window_->SelectPage("main_tablayout", 1);
    auto* banner = window_->Find("hor_banner")->AsContainer();
    banner->RemoveAll();
    auto slide = std::make_unique<HorizontalLayout>();
    slide->SetFixedWidth(650);
    banner->Add(std::move(slide));
    auto next = std::make_unique<HorizontalLayout>();
    next->SetFixedWidth(650);
    // Ownership passes to the banner, so the test keeps the pointer that AddAt returns. Index 0
    // puts this slide in front of the one added before.
    Control* added = banner->AddAt(std::move(next), 0);
    // Asking for the rectangle is what runs the layout here. Both slides keep their fixed 650, so
    // the second lies wholly outside the banner, from 650 to 1300.
    EXPECT_EQ(added->Rectangle(), (Rect{0, 0, 650, 300}));
    EXPECT_EQ(banner->ChildAt(1)->Rectangle(), (Rect{650, 0, 1300, 300}));
    EXPECT_EQ(window_->EnsureLayout(), 0);  // already done
}

TEST_F(MainWindowLayout, MovedControlTakesItsChildrenAlongAndNothingElseMoves) {
    window_->ResizeWindow(360);
    window_->SelectPage("main_tablayout", 1);
    // Finishes the pending work from the resize and the page change, so that the count checked
    // below belongs to the move alone.
    window_->EnsureLayout();
    Control* slide = window_->Find("hor_banner")->AsContainer()->ChildAt(0);
    slide->SetRectangle(slide->Rectangle().Offset(-43, 0));
    EXPECT_EQ(window_->EnsureLayout(), 1);
    // The child follows its slide by the same 43: its right edge goes from 650 to 607.
    EXPECT_EQ(At("anima_text_1"), (Rect{-43, 0, 607, 92}));
    // The slide stays where it was put. A full layout of the banner would have moved it back to 0.
    EXPECT_EQ(slide->Rectangle(), (Rect{-43, 0, 607, 300}));
    EXPECT_EQ(At("hor_banner"), (Rect{0, 0, 650, 300}));
}

}  // namespace
}  // namespace toolkit
