#pragma once
#include <optional>
#include <string>

namespace config {

// Where the configuration reads its keys: the window's hidden labels in the
// program. The window supplies it, so the configuration knows no window.
class LabelSource {
public:
    virtual ~LabelSource() = default;
    // The text of the label of that name; nothing when there is no such label.
    virtual std::optional<std::string> Text(const std::string& name) const = 0;
};

}  // namespace config
