#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "download/CDownloadTaskManager.h"

#include "download/CThreadManager.h"

// The pool of download workers and the output file they share.
class CDownloadThreadManager : public CThreadManager {
public:
    // source: the plan's, handed to every worker; not owned.
    CDownloadThreadManager(const std::string& localPath, CDownloadSource& source);
    ~CDownloadThreadManager() override;

    // Opens the output file (kept if it exists, else created) and starts
    // count workers. -1 when the file cannot be opened, else the number started.
    int createThreads(int count) override;
    // Closes the output file and frees every worker.
    void closeThreads();
    // Hands a run of consecutive segments (one request) to a free worker.
    int giveRun(std::vector<CDownloadTask*> run);
    // Takes the tail of the busy run with the most segments left, for an
    // idle worker; the segments are TaskWaiting again. Empty when none has any.
    std::vector<CDownloadTask*> takeBackTail();
    // Workers with no segment of a run left after the one they write (at least 1).
    size_t workersWithoutRun() const;

    // Makes the bytes written so far durable. True on success or with no file.
    bool syncOutput();
    // Extends the output file to size when it is shorter (never shrinks it).
    bool extendOutput(int64_t size);
    // Transfers in flight end early while this is set.
    void setAborting(bool on) { m_abort.store(on); }
    int outputFile() const { return m_fd; }
    // True when createThreads found no output file and made an empty one.
    bool outputCreated() const { return m_outputCreated; }

private:
    std::string m_localPath;
    CDownloadSource& m_source;
    int m_fd = -1;
    bool m_outputCreated = false;
    std::atomic<bool> m_abort{false};
    std::vector<class CDownloadThread*> m_workers;  // the same workers as handles()
    std::unique_ptr<class TransferLoop> m_loop;     // runs the workers' transfers; outlives them
};
