#pragma once
#include <string>

#include "platform/Registry.h"

namespace platform {

// The registry as one JSON file per hive in a folder. Every change is a
// read-modify-write under an exclusive flock of "<hive>.lock", written to a
// temporary file, fsynced and renamed over the old one, so a crash at any
// moment leaves either the old or the new file. A damaged file is logged,
// kept aside as "<hive>.json.damaged" and read as empty.
class FileRegistry final : public Registry {
public:
    explicit FileRegistry(std::string folder);

    bool KeyExists(Hive hive, const std::string& key) override;
    bool CreateKey(Hive hive, const std::string& key) override;
    std::optional<std::string> GetString(Hive hive, const std::string& key, const std::string& name) override;
    bool SetString(Hive hive, const std::string& key, const std::string& name, const std::string& value) override;
    std::optional<std::vector<std::string>> GetMultiString(Hive hive, const std::string& key,
                                                           const std::string& name) override;
    bool SetMultiString(Hive hive, const std::string& key, const std::string& name,
                        const std::vector<std::string>& value) override;
    bool DeleteValue(Hive hive, const std::string& key, const std::string& name) override;

    std::string HiveFile(Hive hive) const;

private:
    std::string folder_;
};

}  // namespace platform
