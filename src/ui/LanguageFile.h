#pragma once
#include <optional>
#include <string>
#include <vector>

namespace toolkit {
class SkinPackage;
class Window;
}  // namespace toolkit

namespace ui {

struct LanguageEntry {
    std::string key, text;
};

// The labels of one group ("install_page", "message_page") of a language's
// file, in file order. Nothing when the file or the group is missing.
std::optional<std::vector<LanguageEntry>> ReadLanguageGroup(const toolkit::SkinPackage& package, int language,
                                                            const std::string& group);

// Gives the window's controls the names screen readers read for them in
// the language (the group "accessible_page"); names the file lacks stay.
void ApplyAccessibleNames(toolkit::Window& window, const toolkit::SkinPackage& package, int language);

// The text of key in the group, or empty.
std::string FindEntry(const std::vector<LanguageEntry>& entries, const std::string& key);

}  // namespace ui
