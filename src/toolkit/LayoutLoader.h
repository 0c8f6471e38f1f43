#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/ControlFactory.h"
#include "toolkit/LayoutDocument.h"
#include "toolkit/SkinPackage.h"

namespace tinyxml2 {
class XMLElement;
}

namespace toolkit {

// Reads layout files of the skin: a <Window> root with <Font>, <Default> and
// one control tree, or a bare control tree (language and configuration
// files). <Include source="..."/> is replaced by the root of the named file
// of the package; a root of <Window> or <Global> in an included file adds its
// children in place. UTF-8, with or without a byte order mark.
class LayoutLoader {
public:
    explicit LayoutLoader(const SkinPackage& package, const ControlFactory& factory = ControlFactory::Global());

    // Nothing (and a log line) when the file is missing or not well-formed.
    // A missing include is logged and skipped; an include cycle is refused.
    std::optional<LayoutDocument> Load(std::string_view path) const;
    // The same for layout text at hand; includes still come from the package.
    std::optional<LayoutDocument> LoadText(std::string_view xml, std::string_view name = "<text>") const;

private:
    struct Pass;  // one load: the document being built and the include chain

    void ProcessChildren(const tinyxml2::XMLElement* element, Container* parent, Pass& pass) const;
    void ProcessInclude(const tinyxml2::XMLElement* element, Container* parent, Pass& pass) const;
    std::unique_ptr<Control> BuildControl(const tinyxml2::XMLElement* element, Pass& pass) const;
    void PlaceControl(std::unique_ptr<Control> control, Container* parent, Pass& pass) const;

    const SkinPackage& package_;
    const ControlFactory& factory_;
};

}  // namespace toolkit
