/*
 * Supplies test data: the shipped skin as a path, as a map of files or as ZIP bytes, and a
 * temporary folder that cleans up after itself. ReadTree turns a folder into a map from relative
 * path to content, and MakeZip turns such a map into an archive in memory. ShippedSkinZip joins
 * the two and swaps or drops the configuration on the way.
 */
#include "SkinFixtures.h"

#include <zip.h>

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace toolkit_test {

std::filesystem::path ShippedSkinDir() { return OI_SKIN_DIR; }
std::filesystem::path TestDataDir() { return OI_TOOLKIT_TEST_DATA; }

std::string MakeZip(const std::map<std::string, std::string>& items) {
    // libzip writes nothing for an archive without items: the bare end record.
    if (items.empty()) return std::string("PK\x05\x06", 4) + std::string(18, '\0');
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (buffer == nullptr) throw std::runtime_error("zip buffer");
    // Closing the archive releases its reference to the buffer. This extra one keeps the buffer
    // alive so the finished bytes can be read back.
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw std::runtime_error("zip open");
    // libzip reads the items' bytes only at close; `items` outlives that.
    for (const auto& [name, bytes] : items) {
        // The final 0 tells libzip not to free the bytes, which belong to the map.
        zip_source_t* item = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        if (item == nullptr || zip_file_add(archive, name.c_str(), item, ZIP_FL_ENC_UTF_8) < 0) {
            throw std::runtime_error("zip add " + name);
        }
    }
    if (zip_close(archive) != 0) throw std::runtime_error("zip close");
    std::string out;
    zip_stat_t stat;
    if (zip_source_stat(buffer, &stat) == 0 && zip_source_open(buffer) == 0) {
        // The string is sized for the whole archive and then cut to what was really read; a failed
        // read leaves it empty.
        out.resize(static_cast<size_t>(stat.size));
        zip_int64_t n = zip_source_read(buffer, out.data(), stat.size);
        out.resize(n > 0 ? static_cast<size_t>(n) : 0);
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    zip_error_fini(&error);
    return out;
}

std::map<std::string, std::string> ReadTree(const std::filesystem::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // Generic form uses forward slashes on Windows too, so keys such as
        // "configure/configure.xml" match there and serve as ZIP entry names.
        out[std::filesystem::relative(entry.path(), root).generic_string()] =
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return out;
}

// Its Downloader_id is 42 where the shipped configuration has 301, so a test can tell which of the
// two it got.
const char kTinyConfigure[] =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<VerticalLayout>\n"
    "  <VerticalLayout name=\"Product_config\" visible=\"false\">\n"
    "    <Label name=\"Downloader_id\" text=\"42\" />\n"
    "    <Label name=\"Software_name\" text=\"Arbelo Picture Reader\" />\n"
    "    <Label name=\"Language_str\" text=\"en#ja\" />\n"
    "  </VerticalLayout>\n"
    "</VerticalLayout>\n";

std::string ShippedSkinZip(bool withConfigure) {
    auto items = ReadTree(ShippedSkinDir());
    // The shipped configuration is dropped in both cases; without a replacement the archive has
    // none.
    items.erase("configure/configure.xml");
    if (withConfigure) items["configure/configure.xml"] = kTinyConfigure;
    return MakeZip(items);
}

TempDir::TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("toolkit_test_" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    // With an error code a failed removal does not throw, which in a destructor would end the
    // program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& relative, const std::string& bytes) const {
    std::filesystem::path full = path_ / relative;
    std::filesystem::create_directories(full.parent_path());
    // The temporary stream closes at the end of the statement, so the file can be read as soon as
    // Write returns.
    std::ofstream(full, std::ios::binary) << bytes;
}

}  // namespace toolkit_test
