#include "InstallTestHost.h"

namespace installtest {

// Allocated once and not deleted here, so it outlives static objects that report during exit.
report::RecordingSink& Usage() {
    static auto* sink = new report::RecordingSink();
    return *sink;
}

InstallTestHost::InstallTestHost(std::string workFolder, std::map<std::string, std::string> labels) : labels_(labels) {
    config::LoadStartupLabels(session.Config(), labels_);
    session.UseFiles(std::make_unique<WorkFiles>(labels["Extra_download_url"], labels["Software_name"],
                                                 session.Config(), "20261215093000123"),
                     std::move(workFolder));
    session.WatchChosenPath([this](const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        pathEdit_ = path;
    });
}

void InstallTestHost::PostWindowMessage(int message, int64_t wParam) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back({message, wParam});
    }
    // Called after the lock is released, so a handler can read Messages() without deadlock.
    if (onMessage) onMessage(message);
}

std::optional<std::string> InstallTestHost::LayoutText(const std::string& name) { return labels_.Text(name); }

std::optional<std::string> InstallTestHost::PathEditText() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pathEdit_;
}

void InstallTestHost::SetPathEdit(std::optional<std::string> text) {
    // Done before locking, because the session's path callback takes the same non-recursive mutex.
    if (text) session.ChoosePath(*text);
    std::lock_guard<std::mutex> lock(mutex_);
    pathEdit_ = std::move(text);
}

int InstallTestHost::ShowMessageBox(int kind, bool) {
    messageBoxes.push_back(kind);
    return 1;
}

void InstallTestHost::OnDownloadProgress(int64_t downloaded, int64_t total) {
    lastDownloaded = downloaded;
    lastTotal = total;
    session.packageSize.store(total);
}

std::vector<InstallTestHost::Message> InstallTestHost::Messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

std::vector<int> InstallTestHost::MessageNumbers() const {
    std::vector<int> out;
    for (const auto& m : Messages()) out.push_back(m.number);
    return out;
}

}  // namespace installtest
