/*
 * Keeps the state that the query threads and the install flow share: the sub-program lists and the
 * IP country, each behind its own mutex and handed out as a copy, so no caller holds a reference
 * into guarded data. The two file-related defaults serve hosts that do not override them.
 */
#include "queries/QueryHost.h"

#include "platform/Folders.h"
#include "platform/Os.h"
#include "toolkit/ImageCache.h"

namespace queries {

void SubProgramLists::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lists_ = Lists{};
}

void SubProgramLists::Append(const SubProgramRecord& record, const std::string& localFile) {
    std::lock_guard<std::mutex> lock(mutex_);
    lists_.records.push_back(record);
    lists_.urls.push_back(record.download);
    lists_.files.push_back(localFile);
    lists_.folders.push_back(record.installDir);
}

SubProgramLists::Lists SubProgramLists::Snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The copy is made while the lock is held; a later Append or SetDownloaded does not show in
    // it.
    return lists_;
}

size_t SubProgramLists::Size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lists_.records.size();
}

bool SubProgramLists::Empty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lists_.records.empty() && lists_.files.empty();
}

bool SubProgramLists::SetDownloaded(size_t i, int flag) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked under the same lock as the write, because a Clear may come between a caller's Size
    // and this call. With 3 records, i = 3 gives false.
    if (i >= lists_.records.size()) return false;
    lists_.records[i].downloaded = flag;
    return true;
}

std::string QueryHost::ModulePath() const { return platform::Os().folders->ExecutablePath(); }

bool QueryHost::LoadBannerImage(const std::string& path) { return toolkit::ImageCache::IsReadableImage(path); }

std::string QueryHost::IpCountry() const {
    std::lock_guard<std::mutex> lock(ipMutex_);
    return ipCountry_;
}

void QueryHost::SetIpCountry(const std::string& code) {
    std::lock_guard<std::mutex> lock(ipMutex_);
    ipCountry_ = code;
}

}  // namespace queries
