#pragma once
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class Hive { LocalMachine, CurrentUser };

// The Windows registry subset the program needs. Key paths use "\" and are
// compared case-insensitively, as are value names. Safe from any thread and
// from several processes at once.
class Registry {
public:
    virtual ~Registry() = default;
    virtual bool KeyExists(Hive hive, const std::string& key) = 0;
    // Creates the key and its missing parents; true when it exists afterwards.
    virtual bool CreateKey(Hive hive, const std::string& key) = 0;
    // REG_SZ; nothing when the key or value is missing or of another type.
    virtual std::optional<std::string> GetString(Hive hive, const std::string& key, const std::string& name) = 0;
    // Fails when the key does not exist.
    virtual bool SetString(Hive hive, const std::string& key, const std::string& name, const std::string& value) = 0;
    // REG_MULTI_SZ.
    virtual std::optional<std::vector<std::string>> GetMultiString(Hive hive, const std::string& key,
                                                                   const std::string& name) = 0;
    virtual bool SetMultiString(Hive hive, const std::string& key, const std::string& name,
                                const std::vector<std::string>& value) = 0;
    virtual bool DeleteValue(Hive hive, const std::string& key, const std::string& name) = 0;
};

const char* HiveName(Hive hive);

}  // namespace platform
