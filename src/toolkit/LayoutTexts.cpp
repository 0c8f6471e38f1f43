/*
 * Parses a layout text with LayoutLoader, walks the resulting control tree and collects name and
 * text pairs. The loader is given a package that holds nothing, so only the passed text
 * contributes.
 */
#include "toolkit/LayoutTexts.h"

#include "toolkit/ControlTree.h"
#include "toolkit/LayoutLoader.h"

namespace toolkit {

namespace {

// The text stands alone: an include finds no file.
class NoFiles final : public SkinPackage {
public:
    std::optional<std::string> Read(std::string_view) const override { return std::nullopt; }
    std::string Describe() const override { return "no files"; }
};

}  // namespace

std::map<std::string, std::string> LayoutTexts(std::string_view xml, std::string_view name) {
    std::map<std::string, std::string> texts;
    NoFiles none;
    auto document = LayoutLoader(none).LoadText(xml, name);
    if (!document || !document->root) return texts;
    WalkControls(document->root.get(), [&](Control& control) {
        // emplace leaves an existing key alone, so the first control of a name wins.
        if (!control.Name().empty()) texts.emplace(control.Name(), control.Text());
        return true;
    });
    return texts;
}

}  // namespace toolkit
