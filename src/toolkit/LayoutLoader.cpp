/*
 * Turns layout XML into a LayoutDocument in a single walk in document order, with one Pass
 * carrying the document being built and the chain of open files. LoadText parses the outermost
 * file and hands its root to ProcessChildren, ProcessInclude or BuildControl, which call each
 * other recursively down the tree and into included files. Finished controls go through
 * PlaceControl to their container or become the document's root. Because there is just one walk, a
 * Default element affects only controls that come after it.
 */
#include "toolkit/LayoutLoader.h"

#include <algorithm>
#include <tinyxml2.h>

#include "log/Log.h"
#include "toolkit/AttributeParser.h"
#include "toolkit/Container.h"

namespace toolkit {
namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// Deeper nesting than this is surely a mistake in the skin.
constexpr size_t kMaxIncludeDepth = 16;

// Returns a view into the caller's buffer, so that buffer must outlive the result; text under
// three bytes passes unchanged.
std::string_view WithoutBom(std::string_view text) {
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
        text.remove_prefix(3);
    }
    return text;
}

bool Parse(XMLDocument& doc, std::string_view text, std::string_view name) {
    text = WithoutBom(text);
    // A document can parse without error and still have no element, for instance when it holds
    // just a comment. After a true result callers use RootElement without a null test.
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS || doc.RootElement() == nullptr) {
        LOG(INFO) << " Layout parse error in " << name << ": " << doc.ErrorStr();
        return false;
    }
    return true;
}

bool IsGroupElement(std::string_view tag) { return tag == "Window" || tag == "Global"; }

void ReadWindowAttributes(const XMLElement* element, WindowSpec& window) {
    for (auto* a = element->FirstAttribute(); a != nullptr; a = a->Next()) {
        std::string name = a->Name(), value = a->Value();
        // The raw text is kept for unknown names too; the chain below additionally parses those
        // that have a field.
        window.attributes[name] = value;
        if (name == "size") window.size = ParseSize(value);
        else if (name == "caption") window.caption = ParseRect(value);
        else if (name == "sizebox") window.sizeBox = ParseRect(value);
        else if (name == "roundcorner") window.roundCorner = ParseSize(value);
        else if (name == "mininfo") window.minSize = ParseSize(value);
        else if (name == "maxinfo") window.maxSize = ParseSize(value);
        else if (name == "linkcolor") window.linkColor = ParseColor(value);
        else if (name == "linkhovercolor") window.linkHoverColor = ParseColor(value);
        else if (name == "bktrans") window.bkTrans = ParseBool(value);
    }
}

// Attributes apply in written order, and bold and weight set the same flag, so the later one wins.
// Weight 600 and up counts as bold: 700 does, 400 does not. A font without an id keeps id 0.
FontSpec ReadFont(const XMLElement* element) {
    FontSpec font;
    for (auto* a = element->FirstAttribute(); a != nullptr; a = a->Next()) {
        std::string_view name = a->Name();
        std::string value = a->Value();
        if (name == "id") font.id = ParseInt(value);
        else if (name == "name") font.face = value;
        else if (name == "size") font.size = ParseInt(value);
        else if (name == "bold") font.bold = ParseBool(value);
        else if (name == "weight") font.bold = ParseInt(value) >= 600;
        else if (name == "italic") font.italic = ParseBool(value);
        else if (name == "underline") font.underline = ParseBool(value);
        else if (name == "shared") font.shared = ParseBool(value);
        else if (name == "default") font.isDefault = ParseBool(value);
    }
    return font;
}

}  // namespace

struct LayoutLoader::Pass {
    LayoutDocument doc;
    std::vector<std::string> includeChain;  // files being read, outermost first
};

const FontSpec* LayoutDocument::FindFont(int id) const {
    auto it = fonts.find(id);
    if (it != fonts.end()) return &it->second;
    // The map is ordered by id, so with several default fonts the lowest id wins: if 2 and 5 are
    // both default, asking for a missing 9 gives 2.
    for (const auto& [fid, font] : fonts) {
        if (font.isDefault) return &font;
    }
    return nullptr;
}

// Both arguments are held by reference and must outlive the loader.
LayoutLoader::LayoutLoader(const SkinPackage& package, const ControlFactory& factory)
    : package_(package), factory_(factory) {}

std::optional<LayoutDocument> LayoutLoader::Load(std::string_view path) const {
    std::string name = NormalizeSkinPath(path);
    std::optional<std::string> bytes = package_.Read(name);
    if (!bytes) {
        LOG(INFO) << " Layout file missing: " << path;
        return std::nullopt;
    }
    return LoadText(*bytes, name);
}

std::optional<LayoutDocument> LayoutLoader::LoadText(std::string_view xml, std::string_view name) const {
    XMLDocument xmlDoc;
    if (!Parse(xmlDoc, xml, name)) return std::nullopt;
    Pass pass;
    // The outermost file opens the chain, so an include that leads back to it is refused as a
    // cycle.
    pass.includeChain.emplace_back(NormalizeSkinPath(name));
    const XMLElement* root = xmlDoc.RootElement();
    std::string_view tag = root->Name();
    if (tag == "Window") {
        pass.doc.hasWindow = true;
        // Done for the outermost root alone; the attributes of a Window root in an included file
        // are not read.
        ReadWindowAttributes(root, pass.doc.window);
    }
    if (IsGroupElement(tag)) {
        ProcessChildren(root, nullptr, pass);
    } else if (tag == "Include") {
        ProcessInclude(root, nullptr, pass);
    } else {
        pass.doc.root = BuildControl(root, pass);
    }
    // The move is required: a member of a local is not moved implicitly, and the document owns its
    // root through a unique_ptr, so it cannot be copied.
    return std::move(pass.doc);
}

// A null parent means the top level, where a control becomes the document's root. Fonts and
// defaults go to the document at whatever depth they appear.
void LayoutLoader::ProcessChildren(const XMLElement* element, Container* parent, Pass& pass) const {
    for (const XMLElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        std::string_view tag = child->Name();
        if (tag == "Font") {
            FontSpec font = ReadFont(child);
            pass.doc.fonts[font.id] = font;
        } else if (tag == "Default") {
            const char* name = child->Attribute("name");
            const char* value = child->Attribute("value");
            // A later entry for the same element name replaces the earlier list as a whole; the
            // two are not merged.
            if (name != nullptr && value != nullptr) pass.doc.defaults[name] = value;
        } else if (tag == "Include") {
            ProcessInclude(child, parent, pass);
        } else if (tag == "Image" || tag == "Style") {
            // Resource declarations: images are loaded on first use anyway.
        } else {
            PlaceControl(BuildControl(child, pass), parent, pass);
        }
    }
}

void LayoutLoader::ProcessInclude(const XMLElement* element, Container* parent, Pass& pass) const {
    const char* source = element->Attribute("source");
    std::string path = NormalizeSkinPath(source != nullptr ? source : "");
    if (path.empty()) {
        LOG(INFO) << " Layout include without a usable source in " << pass.includeChain.back();
        return;
    }
    // The chain holds just the files still open, so one file may be included several times in a
    // row, but not from within itself.
    if (std::find(pass.includeChain.begin(), pass.includeChain.end(), path) != pass.includeChain.end()) {
        LOG(INFO) << " Layout include cycle refused: " << path << " in " << pass.includeChain.back();
        return;
    }
    // The outermost file counts too: with 16 files open, a 17th is refused.
    if (pass.includeChain.size() >= kMaxIncludeDepth) {
        LOG(INFO) << " Layout includes nested too deep at " << path;
        return;
    }
    std::optional<std::string> bytes = package_.Read(path);
    if (!bytes) {
        LOG(INFO) << " Layout include missing: " << path << " in " << pass.includeChain.back();
        return;
    }
    XMLDocument xmlDoc;
    if (!Parse(xmlDoc, *bytes, path)) return;

    // Pushed only after the last early return, so each push is matched by the pop at the end.
    pass.includeChain.push_back(path);
    const XMLElement* root = xmlDoc.RootElement();
    if (IsGroupElement(root->Name())) {
        ProcessChildren(root, parent, pass);
    } else if (std::string_view(root->Name()) == "Include") {
        ProcessInclude(root, parent, pass);
    } else {
        PlaceControl(BuildControl(root, pass), parent, pass);
    }
    pass.includeChain.pop_back();
}

// Builds the control with its whole subtree before the caller attaches it, so its attributes are
// set while it has no parent yet.
std::unique_ptr<Control> LayoutLoader::BuildControl(const XMLElement* element, Pass& pass) const {
    std::string tag = element->Name();
    std::unique_ptr<Control> control = factory_.Create(tag);
    auto defaults = pass.doc.defaults.find(tag);
    if (defaults != pass.doc.defaults.end()) {
        // Defaults go in first, so that the element's own attributes are applied after them.
        for (const auto& [name, value] : ParseAttributeList(defaults->second)) control->SetAttribute(name, value);
    }
    for (auto* a = element->FirstAttribute(); a != nullptr; a = a->Next()) {
        control->SetAttribute(a->Name(), a->Value());
    }
    if (Container* container = control->AsContainer()) {
        ProcessChildren(element, container, pass);
    } else if (element->FirstChildElement() != nullptr) {
        LOG(INFO) << " Layout children of " << tag << " ignored in " << pass.includeChain.back();
    }
    return control;
}

// Takes ownership. A surplus root is destroyed on return, though fonts and defaults found inside
// it stay in the document.
void LayoutLoader::PlaceControl(std::unique_ptr<Control> control, Container* parent, Pass& pass) const {
    if (parent != nullptr) {
        parent->Add(std::move(control));
    } else if (!pass.doc.root) {
        pass.doc.root = std::move(control);
    } else {
        LOG(INFO) << " Layout has a second root control, ignored: " << control->Tag();
    }
}

}  // namespace toolkit
