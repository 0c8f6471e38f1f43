#pragma once
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

typedef void CURL;
typedef void CURLM;

// Runs the workers' transfers on one thread, over one libcurl multi handle.
// Every body byte of every connection is then received and written by that
// thread alone: the workers no longer take turns at the output file's lock
// or at the processors, which on a two-core machine cost four connections
// about half again the CPU of one. A worker hands its prepared handle over
// and sleeps until the transfer ends; the sink's calls come on this thread.
class TransferLoop {
public:
    TransferLoop();
    // Call once no thread waits in perform.
    ~TransferLoop();
    TransferLoop(const TransferLoop&) = delete;
    TransferLoop& operator=(const TransferLoop&) = delete;

    bool ok() const { return m_multi != nullptr && m_thread.joinable(); }
    // Runs the prepared handle to its end and returns its libcurl code.
    int perform(CURL* easy);

private:
    struct Transfer {
        CURL* easy;
        int result = 0;
        bool done = false;
    };
    void loop();
    void startWaiting();
    void finishDone();
    // Wakes the transfer's worker with its result.
    void finish(Transfer* t, int result);

    CURLM* m_multi = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_doneCv;
    std::vector<Transfer*> m_waiting;  // handed over, not yet added (guarded by m_mutex)
    bool m_stop = false;               // guarded by m_mutex
    std::thread m_thread;
};
