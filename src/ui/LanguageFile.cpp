#include "ui/LanguageFile.h"

#include "config/Languages.h"
#include "toolkit/Container.h"
#include "toolkit/ControlTree.h"
#include "toolkit/LayoutLoader.h"
#include "toolkit/Window.h"

namespace ui {

std::optional<std::vector<LanguageEntry>> ReadLanguageGroup(const toolkit::SkinPackage& package, int language,
                                                            const std::string& group) {
    auto document = toolkit::LayoutLoader(package).Load("language/" + FuntionImpl::LanguageFileName(language));
    if (!document || !document->root) return std::nullopt;
    // A control of that name that is not a container counts as a missing group.
    toolkit::Control* found = toolkit::FindControl(document->root.get(), group);
    const toolkit::Container* container = found ? found->AsContainer() : nullptr;
    if (container == nullptr) return std::nullopt;
    std::vector<LanguageEntry> entries;
    for (int i = 0; i < container->ChildCount(); ++i) {
        const toolkit::Control* label = container->ChildAt(i);
        // Labels without a name cannot be looked up and are left out; a group with no named labels
        // gives an empty list, not nullopt.
        if (!label->Name().empty()) entries.push_back({label->Name(), label->Text()});
    }
    return entries;
}

void ApplyAccessibleNames(toolkit::Window& window, const toolkit::SkinPackage& package, int language) {
    if (auto entries = ReadLanguageGroup(package, language, "accessible_page"))
        for (const auto& e : *entries) window.SetAccessibleName(e.key, e.text);
}

std::string FindEntry(const std::vector<LanguageEntry>& entries, const std::string& key) {
    // With duplicate keys the first one in file order wins.
    for (const auto& e : entries)
        if (e.key == key) return e.text;
    return {};
}

}  // namespace ui
