/*
 * Looks up the label texts of one group in a language layout and fills the percentage into a
 * progress template; the two functions share no state.
 */
#include "SkinTexts.h"

#include "toolkit/Container.h"
#include "toolkit/ControlTree.h"

namespace screenshots {

std::map<std::string, std::string> ReadGroup(const toolkit::LayoutLoader& loader, const std::string& languageFile,
                                             const std::string& group) {
    std::map<std::string, std::string> texts;
    std::optional<toolkit::LayoutDocument> doc = loader.Load("language/" + languageFile);
    // A file that cannot be loaded gives an empty map, as does a group that is missing or no
    // container.
    if (!doc || !doc->root) return texts;
    toolkit::Control* box = toolkit::FindControl(doc->root.get(), group);
    toolkit::Container* labels = box != nullptr ? box->AsContainer() : nullptr;
    for (int i = 0; labels != nullptr && i < labels->ChildCount(); ++i) {
        toolkit::Control* label = labels->ChildAt(i);
        texts[label->Name()] = label->Text();
    }
    return texts;
}

std::string FormatProgress(const std::string& templ, int percent) {
    std::string out = templ;
    const std::string placeholder = "%0.f%%";
    for (size_t at = out.find(placeholder); at != std::string::npos; at = out.find(placeholder, at)) {
        std::string value = std::to_string(percent) + "%";
        out.replace(at, placeholder.size(), value);
        // Going on behind the value keeps its % from joining the following text into a new
        // placeholder.
        at += value.size();
    }
    return out;
}

}  // namespace screenshots
