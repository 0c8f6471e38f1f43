#pragma once
#include <json/json.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "report/RetryQueue.h"
#include "report/UsageSink.h"

namespace weblog {
class IWebLog;
}

namespace report {
class ReportHost;
}

// The process-wide usage reporter: queues analytics events and funnel records
// and sends them through the reporting library from a thread of its own.
// Every operation may be called from any thread; adding never waits for the
// network (unless asked to) and at most 200 ms for a queue lock.
class CSingleUserLog final : public report::UsageSink {
public:
    // The single reporter of the process, made on first use; never destroyed.
    static CSingleUserLog& Instance();

    // A reporter of its own (tests); Instance() is the one the program uses.
    CSingleUserLog();
    // Stops the sending thread after its current send (queued events are
    // dropped: call WaitThreadForExit first to drain) and releases the library.
    ~CSingleUserLog() override;
    CSingleUserLog(const CSingleUserLog&) = delete;
    CSingleUserLog& operator=(const CSingleUserLog&) = delete;

    // host: not owned, may be null, must outlive the reporter's use of it.
    void SetReportInfo(int downloaderId, int siteId, int languageId, const std::string& productName,
                       const std::string& extraDownloadUrl, bool toolkit, const std::string& workFolder, int mainPid,
                       report::ReportHost* host);

    int AddUserLog(const std::string& category, const std::string& action, const std::string& label,
                   bool wait = false) override;
    int AddUserLog_funnel(const std::string& eventType, const std::string& coreFuncName, int step,
                          const std::string& category, const std::string& action, const std::string& label,
                          bool wait = false, bool toolkit = false) override;
    int AddUserLog_funnelEx(const std::string& category, const std::string& action,
                            const std::map<std::string, std::string>& values, bool wait = false,
                            bool toolkit = false) override;
    using report::UsageSink::AddUserLog_funnelEx;

    // Lets the sending thread end once both queues are empty and waits for it
    // at most 20000 ms of the program's clock; what is still unsent then is
    // dropped, with one log line, and the thread stops after its current
    // send. Always true.
    bool WaitThreadForExit();

    // The user opted out (DO_NOT_TRACK set, and not to "0"): every event
    // answers as in the automatic-run mode and nothing leaves the machine.
    bool OptedOut() const { return optedOut_; }
    // The last call of the program, on the main thread, after the window is
    // gone: WaitThreadForExit, then, when the sending thread has ended, it
    // returns and the program ends normally. When the thread is still busy
    // (the wait ran out), the log is flushed and the process ends here with
    // _exit(exitCode): no static object is destroyed under a running sender.
    void EndOfProgram(int exitCode);

private:
    bool SendsNothing() const;

    struct AnalyticsItem {
        std::string category, action, label;
    };
    struct Identity {
        int downloaderId = 0, siteId = 0, languageId = 0, mainPid = 0;
        std::string productName, extraDownloadUrl, workFolder;
        bool toolkit = false;
        report::ReportHost* host = nullptr;
        int isNew = 0;
    };

    Identity CurrentIdentity() const;
    int SendAnalytics(const std::string& category, const std::string& action, const std::string& label);
    std::string BuildFunnelRecord(const Json::Value& actions, bool toolkit);
    int DeliverFunnel(const std::string& text, const std::string& category, const std::string& action, bool wait);
    void Wake();
    int UserLogManagerThread();
    bool QueuesEmpty(bool& analyticsEmpty, bool& funnelEmpty);
    void HandleAnalyticsItem();
    void HandleFunnelItem();
    int NoteDropped(const std::string& category, const std::string& action);
    // The exit wait ran out: empties the queues, logs what was lost and lets
    // the sending thread stop.
    void DropUnsent();
    // Waits for the sending thread to end: joins it, or, once detached by a
    // wait that ran out, waits for its end.
    void JoinSender();
    // At exit of a program that never called EndOfProgram: stops the sending
    // thread after its current send (bounded by the transfer time-outs)
    // before static objects are destroyed.
    void Shutdown();
    bool SenderDone();

    weblog::IWebLog* lib_ = nullptr;
    bool optedOut_ = false;

    // Derived texts, fixed at construction.
    std::string toolsVersion_, osText_, languagePart_, countryPart_, crossEndId_;

    mutable std::mutex identityMutex_;
    Identity identity_;

    report::RetryQueue<AnalyticsItem> analyticsQueue_;  // "UserLogGA4Mutex"
    report::RetryQueue<std::string> funnelQueue_;       // "UserLogFunnelMutex": the records' texts

    std::atomic<bool> firstFunnel_{true};
    std::atomic<bool> dropLogged_{false};

    // The sending thread waits here while both queues are empty.
    std::mutex wakeMutex_;
    std::condition_variable wakeCv_;
    bool wakeFlag_ = false;
    bool exit_ = false;
    bool abandon_ = false;

    std::mutex doneMutex_;
    std::condition_variable doneCv_;
    bool done_ = false;
    std::mutex joinMutex_;
    std::thread thread_;
};
