/*
 * Opens the output file once and lets every worker write to that one descriptor, with transfers on
 * a shared loop when it starts properly. The downloader then hands runs to free workers and, when
 * nothing is pending, takes segments back from the longest run. Teardown goes in reverse: workers,
 * loop, descriptor.
 */
#include "download/CDownloadThreadManager.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "download/CDownloadThread.h"
#include "download/TransferLoop.h"
#include "log/Log.h"

CDownloadThreadManager::CDownloadThreadManager(const std::string& localPath, CDownloadSource& source)
    : m_localPath(localPath), m_source(source) {}

CDownloadThreadManager::~CDownloadThreadManager() { closeThreads(); }

int CDownloadThreadManager::createThreads(int count) {
    // An existing file is updated in place; a new one is created. Neither
    // follows a link planted in its place.
    m_fd = open(m_localPath.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    m_outputCreated = false;
    if (m_fd < 0 && errno == ENOENT) {
        m_fd = open(m_localPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        m_outputCreated = m_fd >= 0;
    }
    if (m_fd < 0) {
        LOG(INFO) << "local file is NULL";
        return -1;
    }
    LOG(INFO) << " Create threads and init: " << count;
    m_loop = std::make_unique<TransferLoop>();
    // Without a usable loop each worker gets null and runs its transfers on its own thread.
    TransferLoop* loop = m_loop->ok() ? m_loop.get() : nullptr;
    for (int i = 1; i <= count; ++i) {
        auto worker = std::make_unique<CDownloadThread>(m_fd, m_source, &m_abort, loop);
        CDownloadThread* w = worker.get();
        if (startAndKeep(std::move(worker))) m_workers.push_back(w);
    }
    return static_cast<int>(handles().size());
}

int CDownloadThreadManager::giveRun(std::vector<CDownloadTask*> run) {
    if (run.empty()) return 0;
    auto* t = static_cast<CDownloadThread*>(getOneFreeThreads());
    if (!t) return 0;
    CDownloadTask* first = run.front();
    // The run must be set before the task is given, since the worker may start on it at once.
    t->setRun(std::move(run));
    return giveTaskTo(t, first);
}

size_t CDownloadThreadManager::workersWithoutRun() const {
    size_t n = 0;
    for (const CDownloadThread* w : m_workers)
        if (w->segmentsLeft() == 0) ++n;
    // The caller divides by this: 10 pending segments over 4 takers make shares of 3.
    return std::max<size_t>(1, n);
}

// With 5 segments left, the longest run keeps 2 and returns 3. It may advance between count and
// cut, so the result can still be empty.
std::vector<CDownloadTask*> CDownloadThreadManager::takeBackTail() {
    CDownloadThread* longest = nullptr;
    size_t most = 0;
    for (CDownloadThread* w : m_workers) {
        const size_t left = w->segmentsLeft();
        if (left > most) {
            most = left;
            longest = w;
        }
    }
    return longest ? longest->giveBackTail() : std::vector<CDownloadTask*>{};
}

void CDownloadThreadManager::closeThreads() {
    m_workers.clear();
    releaseThreads();
    m_loop.reset();
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}

bool CDownloadThreadManager::syncOutput() { return m_fd < 0 || fdatasync(m_fd) == 0; }

bool CDownloadThreadManager::extendOutput(int64_t size) {
    if (m_fd < 0) return false;
    struct stat st {};
    if (fstat(m_fd, &st) != 0) return false;
    if (st.st_size >= size) return true;
    // Reserves real blocks; where that fails, ftruncate sets the length alone.
    if (fallocate(m_fd, 0, 0, static_cast<off_t>(size)) == 0) return true;
    return ftruncate(m_fd, static_cast<off_t>(size)) == 0;
}
