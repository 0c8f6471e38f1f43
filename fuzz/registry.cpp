// A registry store file as found on disk: read, then written over.
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "platform/FileRegistry.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string folder = fuzz::ScratchFolder() + "/registry";
    std::filesystem::create_directories(folder);
    platform::FileRegistry registry(folder);
    const platform::Hive hive = platform::Hive::CurrentUser;
    std::string file = registry.HiveFile(hive);
    fuzz::WriteFile(file, std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string key = "Software\\Corvalight\\Sample";
    (void)registry.KeyExists(hive, key);
    (void)registry.GetString(hive, key, "Path");
    (void)registry.GetMultiString(hive, key, "List");
    // Whatever the file held, the key can be made and a stored value reads
    // back under any case of its name.
    FUZZ_CHECK(registry.CreateKey(hive, key));
    FUZZ_CHECK(registry.SetString(hive, key, "Path", "/opt/x"));
    const auto back = registry.GetString(hive, key, "path");
    FUZZ_CHECK(back && *back == "/opt/x");
    return 0;
}
