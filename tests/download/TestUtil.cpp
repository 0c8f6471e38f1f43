/*
 * Helpers for the download tests: they prepare output and task files on disk, read them back, and
 * collect what a download logs and reports. Virtual content is generated from a seed by the
 * simulator's own VirtualFill, so files written or checked here agree byte for byte with what the
 * server sends. The log capture and the usage sink are single objects for the whole process, and
 * tests clear them before they count or search.
 */
#include "TestUtil.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "download/checkMD5.h"
#include "support/SimServer.h"

namespace dltest {

LogCapture& LogCapture::Get() {
    static auto* capture = new LogCapture;  // outlives the threads that still log at exit
    return *capture;
}

void ProgressLog::OnDownloadProgress(int64_t downloaded, int64_t total) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.emplace_back(downloaded, total);
}

std::vector<std::pair<int64_t, int64_t>> ProgressLog::Calls() const {
    // The copy is made under the lock, so a caller can walk through the result while a download
    // still reports.
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

// Reads to the end of the stream without asking for the size first, so it also works for /proc
// files, which report a size of 0. A file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. The searched text must not be empty.
    for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
        text.replace(p, from.size(), to);
    return text;
}

std::string TestData(const std::string& name) { return ReadFile(std::string(OI_DOWNLOAD_TEST_DATA) + "/" + name); }

void WriteVirtualContent(const std::string& path, uint64_t seed, uint64_t size, uint64_t from, uint64_t to) {
    std::string bytes(size, '\0');
    // The file gets its full size at once; bytes outside from..to stay zero, as in a download that
    // is only partly done. The range must lie within size, because the fill writes straight into
    // the buffer.
    if (to > from) sim::VirtualFill(seed, from, reinterpret_cast<uint8_t*>(bytes.data()) + from, to - from);
    WriteFile(path, bytes);
}

std::string Md5Hex(const std::string& path) { return FuntionImpl::FileMd5Hex(path); }

// Returns -1 if the file matches exactly, otherwise the position of the first difference. A file
// that is too short gives its own length, one that is too long gives size. It works in blocks of 1
// MiB, so a file of several GiB needs little memory.
int64_t FirstVirtualMismatch(const std::string& path, uint64_t seed, uint64_t size) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> got(1 << 20), want(1 << 20);
    uint64_t offset = 0;
    while (offset < size) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(got.size(), size - offset));
        in.read(got.data(), static_cast<std::streamsize>(n));
        if (static_cast<size_t>(in.gcount()) != n) return static_cast<int64_t>(offset + in.gcount());
        sim::VirtualFill(seed, offset, reinterpret_cast<uint8_t*>(want.data()), n);
        if (std::memcmp(got.data(), want.data(), n) != 0) {
            for (size_t i = 0; i < n; ++i)
                if (got[i] != want[i]) return static_cast<int64_t>(offset + i);
        }
        offset += n;
    }
    return in.peek() == std::char_traits<char>::eof() ? -1 : static_cast<int64_t>(size);
}

std::vector<SavedTask> ReadSavedTasks(const std::string& taskFile) {
    std::vector<SavedTask> out;
    tinyxml2::XMLDocument doc;
    // Tests poll this while a download is writing the file, so a missing or incomplete document
    // counts as no tasks, not as an error.
    if (doc.LoadFile(taskFile.c_str()) != tinyxml2::XML_SUCCESS || !doc.RootElement()) return out;
    for (auto* t = doc.RootElement()->FirstChildElement("Task"); t; t = t->NextSiblingElement("Task")) {
        SavedTask s;
        // A missing or empty element gives -1, which no real position has.
        auto num = [t](const char* name) -> int64_t {
            auto* e = t->FirstChildElement(name);
            return e && e->GetText() ? std::stoll(e->GetText()) : -1;
        };
        s.start = num("StartPos");
        s.end = num("EndPos");
        s.downloaded = num("DownloadedPos");
        s.status = static_cast<int>(num("TaskStatus"));
        s.id = static_cast<int>(num("TaskId"));
        out.push_back(s);
    }
    return out;
}

report::RecordingSink& Usage() {
    static auto* sink = new report::RecordingSink();
    return *sink;
}

std::vector<report::RecordingSink::Call> Events(const std::string& category, const std::string& action) {
    std::vector<report::RecordingSink::Call> out;
    for (const auto& c : Usage().Calls())
        if (c.category == category && c.action == action) out.push_back(c);
    return out;
}

}  // namespace dltest
