#include "toolkit/LayoutTexts.h"

#include <gtest/gtest.h>

#include "SkinFixtures.h"
#include "toolkit/ControlTree.h"
#include "toolkit/DirectorySkinPackage.h"
#include "toolkit/LayoutLoader.h"
#include "toolkit/ZipSkinPackage.h"

namespace toolkit {
namespace {

using Texts = std::map<std::string, std::string>;

// What a window of the loaded layout finds: every name of the tree looked up
// with FindControl, the way the window's views look controls up.
Texts FoundByName(const std::optional<LayoutDocument>& document) {
    Texts found;
    // A document that fails to load, or loads without a root, gives an empty map, the same result
    // the malformed row expects of LayoutTexts.
    if (!document || !document->root) return found;
    Control* root = document->root.get();
    WalkControls(root, [&](Control& c) {
        // The text comes from the control that FindControl returns, not from c. With a name used
        // three times, as in the "outer", "inner", "later" row, each visit therefore stores
        // "outer" again instead of the last text overwriting the first.
        if (!c.Name().empty()) found[c.Name()] = FindControl(root, c.Name())->Text();
        return true;
    });
    return found;
}

TEST(LayoutTexts, TrickyLayoutsGiveWhatTheWindowFinds) {
    struct Row {
        const char* what;
        const char* xml;
        Texts texts;
    } rows[] = {
        {"nesting",
         "<VerticalLayout><HorizontalLayout><Label name=\"a\" text=\"1\"/></HorizontalLayout>"
         "<Label name=\"b\" text=\"2\"/></VerticalLayout>",
         {{"a", "1"}, {"b", "2"}}},
        {"the first of a name in tree order: the parent before its children",
         "<VerticalLayout><VerticalLayout name=\"a\" text=\"outer\"><Label name=\"a\" text=\"inner\"/>"
         "</VerticalLayout><Label name=\"a\" text=\"later\"/></VerticalLayout>",
         {{"a", "outer"}}},
        {"a label without text", "<VerticalLayout><Label name=\"a\"/></VerticalLayout>", {{"a", ""}}},
        {"defaults of the element name come first",
         "<VerticalLayout><Default name=\"Label\" value=\"text=&quot;d&quot;\"/><Label name=\"a\"/>"
         "<Label name=\"b\" text=\"own\"/></VerticalLayout>",
         {{"a", "d"}, {"b", "own"}}},
        {"includes find no file",
         "<VerticalLayout><Include source=\"more.xml\"/><Label name=\"a\" text=\"1\"/>"
         "</VerticalLayout>",
         {{"a", "1"}}},
        {"an include at the root", "<Include source=\"configure/configure.xml\"/>", {}},
        {"children of a control that holds none",
         "<VerticalLayout><Label name=\"a\" text=\"1\">"
         "<Label name=\"b\" text=\"2\"/></Label></VerticalLayout>",
         {{"a", "1"}}},
        {"a window's second root control",
         "<Window><Label name=\"a\" text=\"1\"/><Label name=\"b\" text=\"2\"/>"
         "</Window>",
         {{"a", "1"}}},
        {"an unknown element is a control", "<Unknown name=\"a\" text=\"1\"/>", {{"a", "1"}}},
        {"byte order mark", "\xEF\xBB\xBF<Label name=\"a\" text=\"1\"/>", {{"a", "1"}}},
        {"not well-formed", "<VerticalLayout><Label name=\"a\"", {}},
    };
    auto none = ZipSkinPackage::OpenCopy(toolkit_test::MakeZip({}));
    ASSERT_TRUE(none);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const Texts texts = LayoutTexts(r.xml, "t.xml");
        EXPECT_EQ(texts, FoundByName(LayoutLoader(*none).LoadText(r.xml, "t.xml")));
        EXPECT_EQ(texts, r.texts);
    }
}

TEST(LayoutTexts, ShippedConfigurationGivesWhatTheWindowFinds) {
    const auto dir = toolkit_test::ShippedSkinDir();
    const Texts files = toolkit_test::ReadTree(dir);
    // LayoutTexts gets the bytes as read from disk, while the loader below opens the same path
    // through its package.
    const Texts texts = LayoutTexts(files.at("configure/configure.xml"), "configure/configure.xml");
    DirectorySkinPackage package(dir.string());
    EXPECT_EQ(texts, FoundByName(LayoutLoader(package).Load("configure/configure.xml")));
    EXPECT_EQ(texts.at("Downloader_id"), "301");
    // at() throws for a missing name, so this passes only if the name is in the map with an empty
    // text.
    EXPECT_EQ(texts.at("X64SpecialUrl"), "");
}

}  // namespace
}  // namespace toolkit
