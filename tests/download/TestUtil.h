#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "download/IDownloadProgress.h"
#include "report/UsageSink.h"
#include "support/LogCapture.h"

namespace dltest {

// Every message of the logger, from any thread, since the last Clear(): one
// capture for the whole test program, installed by main and never removed.
class LogCapture : public support::LogCapture {
public:
    static LogCapture& Get();
    bool Contains(const std::string& text) const { return Count(text) > 0; }  // any line containing text
    size_t Count(const std::string& text) const { return CountContaining(text); }
};

// Records every progress report.
class ProgressLog final : public IDownloadProgress {
public:
    void OnDownloadProgress(int64_t downloaded, int64_t total) override;
    std::vector<std::pair<int64_t, int64_t>> Calls() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<int64_t, int64_t>> calls_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);
// A golden file of tests/data/download.
std::string TestData(const std::string& name);
// Writes size bytes of a simulator virtual file's content (range [from, to) of it; the rest zero).
void WriteVirtualContent(const std::string& path, uint64_t seed, uint64_t size, uint64_t from, uint64_t to);
std::string Md5Hex(const std::string& path);
// Offset of the first byte of path that differs from the simulator's virtual
// file (seed, size), or -1 when they are equal (a size mismatch counts).
int64_t FirstVirtualMismatch(const std::string& path, uint64_t seed, uint64_t size);

// One "Task" of a task file.
struct SavedTask {
    int64_t start = 0, end = 0, downloaded = 0;
    int status = 0, id = 0;
};
// The segments of a task file; empty when it cannot be read.
std::vector<SavedTask> ReadSavedTasks(const std::string& taskFile);

// The sink every download of the tests reports to.
report::RecordingSink& Usage();
// Calls of that sink with that category and action.
std::vector<report::RecordingSink::Call> Events(const std::string& category, const std::string& action);

}  // namespace dltest
