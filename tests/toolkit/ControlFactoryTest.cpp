/*
 * Exercises the mapping from layout tags to control objects, first directly through ControlFactory
 * and then through LayoutLoader, which asks a factory for the control behind a tag. Registered
 * creators extend the built-in names, and a tag that yields nothing usable falls back to a plain
 * control so the rest of the layout still loads. A loader uses the factory it is given, or the
 * global one when given none.
 */
#include <gtest/gtest.h>

#include "SkinFixtures.h"
#include "toolkit/Button.h"
#include "toolkit/Combo.h"
#include "toolkit/Container.h"
#include "toolkit/ControlFactory.h"
#include "toolkit/ControlTree.h"
#include "toolkit/Edit.h"
#include "toolkit/LayoutLoader.h"
#include "toolkit/Progress.h"
#include "toolkit/ZipSkinPackage.h"

namespace toolkit {
namespace {

// Stand-ins for the program's own control classes.
class ProgressWithSheen : public Progress {
public:
    std::string_view GetClass() const override { return "ProgressExUI"; }
    // Answers to its own name and passes other names to the base, so code looking for a plain
    // Progress still accepts this control.
    bool HasInterface(std::string_view name) const override {
        return name == "ProgressEx" || Progress::HasInterface(name);
    }
    void SetAttribute(const std::string& name, const std::string& value) override {
        // The base sees the attribute first, so min, max and value keep working; the loader test
        // below relies on that for its value of 7.
        Progress::SetAttribute(name, value);
        if (name == "moveforeimage") sheen = value;
    }
    std::string sheen;
};

class MarkedOption : public Option {
public:
    std::string_view GetClass() const override { return "OptionExUI"; }
};

TEST(ControlFactory, BuiltInNames) {
    ControlFactory factory;
    struct Row {
        const char* tag;
        const char* cls;
    } rows[] = {
        {"Control", "ControlUI"},
        {"Container", "ContainerUI"},
        {"VerticalLayout", "VerticalLayoutUI"},
        {"HorizontalLayout", "HorizontalLayoutUI"},
        {"TabLayout", "TabLayoutUI"},
        {"Label", "LabelUI"},
        {"Text", "TextUI"},
        {"Button", "ButtonUI"},
        {"Option", "OptionUI"},
        {"CheckBox", "CheckBoxUI"},
        {"Combo", "ComboUI"},
        {"ListLabelElement", "ListLabelElementUI"},
        {"Edit", "EditUI"},
        {"RichEdit", "RichEditUI"},
        {"Progress", "ProgressUI"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tag);
        EXPECT_TRUE(factory.Knows(row.tag));
        auto c = factory.Create(row.tag);
        // A built-in class name is the tag plus "UI", while Tag keeps the name as written in the
        // layout.
        EXPECT_EQ(c->GetClass(), row.cls);
        EXPECT_EQ(c->Tag(), row.tag);
    }
}

TEST(ControlFactory, RegisteredClassesByClassName) {
    ControlFactory factory;
    EXPECT_FALSE(factory.Knows("ProgressEx"));
    factory.Register("CProgressExUI", [] { return std::make_unique<ProgressWithSheen>(); });
    factory.Register("COptionExUI", [] { return std::make_unique<MarkedOption>(); });
    factory.Register("CControlExUI", [] { return std::make_unique<Control>(); });
    // This creator returns null on purpose, to reach the fallback for a creator that fails.
    factory.Register("Broken", [] { return std::unique_ptr<Control>(); });
    EXPECT_TRUE(factory.IsRegistered("CProgressExUI"));
    EXPECT_TRUE(factory.Knows("ProgressEx"));     // found as "C" + name + "UI"
    EXPECT_TRUE(factory.Knows("CProgressExUI"));  // and by its own name

    // An empty archive is enough here, because LoadText receives the layout as a string.
    auto package = ZipSkinPackage::OpenCopy(toolkit_test::MakeZip({}));
    ASSERT_NE(package, nullptr);
    LayoutLoader loader(*package, factory);
    auto doc = loader.LoadText(
        "<VerticalLayout>"
        "<ProgressEx name=\"install_progress\" min=\"0\" max=\"100\" value=\"7\" moveforeimage=\"skin\\bar.png\"/>"
        "<OptionEx name=\"install_setting\" text=\"Install Setting\"/>"
        "<ControlEx name=\"logo_install_ok\" bordersize=\"3\"/>"
        "<Broken name=\"broken\"/>"
        "<Sprocket name=\"unknown\"/>"
        "</VerticalLayout>");
    // Stops the test before the document is dereferenced if the layout was rejected.
    ASSERT_TRUE(doc.has_value());
    Control* root = doc->root.get();

    auto* progress = FindControlAs<ProgressWithSheen>(root, "install_progress");
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->Value(), 7);
    EXPECT_EQ(progress->sheen, "skin\\bar.png");
    // The tag is the short name from the layout, although the class was registered as
    // CProgressExUI.
    EXPECT_EQ(progress->Tag(), "ProgressEx");
    EXPECT_TRUE(progress->HasInterface("Progress"));

    auto* option = FindControlAs<MarkedOption>(root, "install_setting");
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(option->Text(), "Install Setting");

    // A plain Control registered under another name still handles the common attributes; one
    // number sets all four border sides.
    EXPECT_EQ(FindControl(root, "logo_install_ok")->Style().borderSize, (Rect{3, 3, 3, 3}));
    // A creator that fails and an unknown name both give a plain control.
    EXPECT_EQ(FindControl(root, "broken")->GetClass(), "ControlUI");
    EXPECT_EQ(FindControl(root, "unknown")->GetClass(), "ControlUI");
}

TEST(ControlFactory, GlobalFactoryIsTheLoadersDefault) {
    // The global factory outlives this test, so the entry uses a name that no other test here
    // looks up. The other tests register on a local factory.
    ControlFactory::Global().Register("CGlobalProbeUI", [] { return std::make_unique<Button>(); });
    auto package = ZipSkinPackage::OpenCopy(toolkit_test::MakeZip({}));
    ASSERT_NE(package, nullptr);
    LayoutLoader loader(*package);
    auto doc = loader.LoadText("<GlobalProbe name=\"probe\"/>");
    ASSERT_TRUE(doc.has_value());
    // The class reported is that of the object the creator made, a Button, and is not derived from
    // the registered name.
    EXPECT_EQ(doc->root->GetClass(), "ButtonUI");
}

}  // namespace
}  // namespace toolkit
