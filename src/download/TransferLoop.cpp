/*
 * Drives many easy handles from one thread through a libcurl multi handle, while each caller of
 * perform sleeps until its own transfer is done. perform queues a Transfer in m_waiting and wakes
 * the loop, which adds it to the multi handle, runs it and reports the result through finish.
 * Outside construction and destruction, other threads touch the multi handle only with
 * curl_multi_wakeup, which libcurl allows from any thread.
 */
#include "download/TransferLoop.h"

#include <curl/curl.h>

#include "log/Log.h"
#include "transfer/TransferPolicy.h"

namespace {
// Longest sleep without socket activity; libcurl's own timers end it sooner.
constexpr int kPollMs = 1000;
}  // namespace

TransferLoop::TransferLoop() {
    transfer::GlobalInit();
    m_multi = curl_multi_init();
    if (!m_multi) {
        LOG(INFO) << " curl multi init fail !!!";
        return;
    }
    m_thread = std::thread([this] { loop(); });
}

TransferLoop::~TransferLoop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    // The wakeup cuts the poll short, and the join must come before the cleanup because the thread
    // uses the handle until it leaves loop.
    if (m_multi) curl_multi_wakeup(m_multi);
    if (m_thread.joinable()) m_thread.join();
    if (m_multi) curl_multi_cleanup(m_multi);
}

int TransferLoop::perform(CURL* easy) {
    // Lives on the caller's stack; the pointer stays valid because perform does not return before
    // done is set.
    Transfer t{easy};
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &t);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_waiting.push_back(&t);
    // A wakeup sent before the poll starts makes that poll return at once, so a handover is not
    // left waiting for kPollMs.
    curl_multi_wakeup(m_multi);
    m_doneCv.wait(lock, [&] { return t.done; });
    return t.result;
}

void TransferLoop::loop() {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop) break;
        }
        startWaiting();
        int running = 0;
        curl_multi_perform(m_multi, &running);
        finishDone();
        curl_multi_poll(m_multi, nullptr, 0, kPollMs, nullptr);
    }
}

void TransferLoop::startWaiting() {
    std::vector<Transfer*> added;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        added.swap(m_waiting);
    }
    for (Transfer* t : added) {
        const CURLMcode rc = curl_multi_add_handle(m_multi, t->easy);
        if (rc == CURLM_OK) continue;
        LOG(INFO) << " curl multi add fail: " << curl_multi_strerror(rc);
        finish(t, CURLE_FAILED_INIT);
    }
}

void TransferLoop::finish(Transfer* t, int result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    t->result = result;
    t->done = true;
    // All callers share one condition variable, so all are woken and each checks its own done
    // flag.
    m_doneCv.notify_all();
}

void TransferLoop::finishDone() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m_multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        // Copied first, because removing the handle invalidates msg.
        const CURLcode result = msg->data.result;
        CURL* easy = msg->easy_handle;
        Transfer* t = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &t);
        // Must precede finish: once woken, the worker may reuse or free the handle.
        curl_multi_remove_handle(m_multi, easy);
        finish(t, result);
    }
}
