#pragma once
#include <filesystem>
#include <map>
#include <string>

namespace toolkit_test {

// The res/skin folder of the source tree.
std::filesystem::path ShippedSkinDir();
std::filesystem::path TestDataDir();

// A ZIP archive built in memory from item name -> bytes.
std::string MakeZip(const std::map<std::string, std::string>& items);
// Every file under a folder, keyed by its "/"-separated relative path.
std::map<std::string, std::string> ReadTree(const std::filesystem::path& root);

// A small product configuration in the shipped file's form.
extern const char kTinyConfigure[];
// The shipped skin as a ZIP, with "configure/configure.xml" replaced by
// kTinyConfigure (or left out when withConfigure is false).
std::string ShippedSkinZip(bool withConfigure = true);

// A fresh folder under the temporary folder, removed at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& Path() const { return path_; }
    void Write(const std::string& relative, const std::string& bytes) const;

private:
    std::filesystem::path path_;
};

}  // namespace toolkit_test
