/*
 * Gives the fuzz targets silent logging, scratch files on disk, an in-memory skin package and
 * input splitting. A failed folder creation, open or write aborts the process, so a target never
 * goes on with a half-written file. The scratch path is the one shared state, made once and kept
 * until the process ends.
 */
#include "FuzzSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "log/Log.h"

namespace fuzz {

void QuietLog() {
    el::Loggers::reconfigureAllLoggers(el::ConfigurationType::Enabled, "false");
    el::Loggers::reconfigureAllLoggers(el::ConfigurationType::ToStandardOutput, "false");
}

const std::string& ScratchFolder() {
    static const std::string folder = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "oi-fuzz-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        return tmpl;
    }();
    return folder;
}

void WriteFile(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    size_t done = 0;
    // write may take fewer bytes than asked, so each round resumes at done.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

std::optional<std::string> MemoryPackage::Read(std::string_view path) const {
    auto it = items.find(toolkit::NormalizeSkinPath(path));
    if (it == items.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> SplitInput(std::string_view data, std::string_view separator, size_t pieces) {
    std::vector<std::string> out;
    while (out.size() + 1 < pieces) {
        const size_t at = data.find(separator);
        if (at == std::string_view::npos) break;
        out.emplace_back(data.substr(0, at));
        data.remove_prefix(at + separator.size());
    }
    out.emplace_back(data);
    // Pads with empty strings so callers can index every piece: "a" with pieces 3 gives "a", "",
    // "".
    out.resize(pieces);
    return out;
}

}  // namespace fuzz
