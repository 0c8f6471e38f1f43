#pragma once
#include <map>
#include <optional>
#include <string>

#include "config/LabelSource.h"

namespace fakes {

// Configuration labels from a map, in place of a window's hidden labels.
class MapLabels final : public config::LabelSource {
public:
    MapLabels() = default;
    explicit MapLabels(std::map<std::string, std::string> texts) : texts_(std::move(texts)) {}

    std::optional<std::string> Text(const std::string& name) const override {
        auto it = texts_.find(name);
        if (it == texts_.end()) return std::nullopt;
        return it->second;
    }
    void Remove(const std::string& name) { texts_.erase(name); }

private:
    std::map<std::string, std::string> texts_;
};

}  // namespace fakes
