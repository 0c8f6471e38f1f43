/*
 * Collects usage events from any thread and sends them through the reporting library. An add call
 * either sends on the caller's own thread, when asked to wait, or pushes to one of two queues and
 * wakes the sending thread, which takes from both in turn. Two flags end that thread: exit_ lets
 * it drain the queues first, abandon_ stops it before the next round. wakeMutex_ guards these
 * flags and wakeFlag_, doneMutex_ guards done_, joinMutex_ the thread handle, and identityMutex_
 * what SetReportInfo stored. At the end of a run, WaitThreadForExit must come before destruction,
 * or queued events are lost.
 */
#include "report/CSingleUserLog.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "config/Languages.h"
#include "config/Settings.h"
#include "config/TestSettings.h"
#include "log/Log.h"
#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/Folders.h"
#include "platform/Os.h"
#include "platform/SystemInfo.h"
#include "report/DoNotTrack.h"
#include "report/GaLogFile.h"
#include "report/ReportHost.h"
#include "report/ReportText.h"
#include "weblog/Exports.h"
#include "weblog/IWebLog.h"
#include "weblog/StyledJson.h"

namespace {
constexpr auto kLockLimit = std::chrono::milliseconds(200);
// The whole wait for the collectors at the end of a run: a scripted install
// never waits long for events nobody receives.
constexpr int64_t kExitWaitMs = 20000;
constexpr int kMaxRetry = 3;
// What the add calls return when nothing may be sent, apart from 0 for queued and -1 for no
// library.
constexpr int kAutoRunResult = -99;

// "/opt/app/tool" gives "tool"; a path without a slash comes back whole, and one that ends in a
// slash gives an empty name.
std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

CSingleUserLog& CSingleUserLog::Instance() {
    // Never destroyed: other threads may still add events while the process ends.
    static CSingleUserLog* instance = [] {
        // Statics the sending thread reads are made before the exit handler is
        // registered, so they are destroyed only after it has stopped the thread.
        config::Settings::Default(config::Settings::kCaFile);
        auto* reporter = new CSingleUserLog();
        std::atexit([] { Instance().Shutdown(); });
        return reporter;
    }();
    return *instance;
}

// The thread is started last, because it reads lib_ and the derived texts without a lock; they
// must be complete before it runs.
CSingleUserLog::CSingleUserLog() : analyticsQueue_(kMaxRetry, kLockLimit), funnelQueue_(kMaxRetry, kLockLimit) {
    const platform::Services os = platform::Os();
    const std::string exe = os.folders->ExecutablePath();
    toolsVersion_ = os.system->GetModuleVersion(exe);
    osText_ = os.system->GetSystemOsName() + (os.system->IsWow64() ? " 64bit" : " 32bit");
    std::tie(languagePart_, countryPart_) = report::SplitLanguageName(FuntionImpl::GetUiLanguageName());
    crossEndId_ = report::CrossEndIdOf(BaseName(exe));
    lib_ = CreateExportObj();
    optedOut_ = report::UserOptedOut();

    if (SendsNothing()) {
        // No thread exists to set done_, so it is set here; otherwise JoinSender, finding nothing
        // to join, would wait for it forever.
        done_ = true;
        return;
    }
    try {
        thread_ = std::thread([this] { UserLogManagerThread(); });
    } catch (const std::exception& e) {
        LOG(INFO) << " CSingleUserLog: the sending thread did not start: " << e.what();
        // As above, a missing thread has to count as finished, or every later wait would hang or
        // run out.
        done_ = true;
    }
}

// The opt-out is fixed at construction, while the automatic-run mode is asked for afresh on each
// call.
bool CSingleUserLog::SendsNothing() const { return optedOut_ || FuntionImpl::IsAutoRun(); }

CSingleUserLog::~CSingleUserLog() {
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        exit_ = true;
        abandon_ = true;
    }
    wakeCv_.notify_all();
    // The library may be released only after the thread has ended, since a send in flight still
    // uses lib_. A detached thread is waited for too, through done_.
    JoinSender();
    DestroyExportObj(lib_);
}

void CSingleUserLog::Shutdown() {
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        exit_ = true;
        abandon_ = true;  // what is still queued is dropped; the current send ends by its time-out
    }
    wakeCv_.notify_all();
    JoinSender();
    DestroyExportObj(lib_);
    // A waiting send that starts after this finds no library and answers -1.
    lib_ = nullptr;
}

bool CSingleUserLog::SenderDone() {
    std::lock_guard<std::mutex> lock(doneMutex_);
    return done_;
}

// After a wait that ran out, the thread is detached and may still be inside a send. A normal exit
// would run the Shutdown handler, which waits for that send again; _exit skips the handlers, and
// with them the usual flushing, so log and streams are flushed by hand first.
void CSingleUserLog::EndOfProgram(int exitCode) {
    WaitThreadForExit();
    if (SenderDone()) return;
    LOG(INFO) << " CSingleUserLog: the sending thread is still busy; the program ends now";
    el::Loggers::flushAll();
    std::fflush(nullptr);
    ::_exit(exitCode);
}

void CSingleUserLog::SetReportInfo(int downloaderId, int siteId, int languageId, const std::string& productName,
                                   const std::string& extraDownloadUrl, bool toolkit, const std::string& workFolder,
                                   int mainPid, report::ReportHost* host) {
    if (optedOut_)
        LOG(INFO) << " Usage events stay on this machine: DO_NOT_TRACK="
                  << platform::Os().env->Get("DO_NOT_TRACK").value_or("");
    int isNew = 1;
    // Worked out before the lock is taken, so threads that copy the identity do not wait for it.
    // Without a work folder isNew stays 1.
    if (!workFolder.empty()) isNew = report::UpdateGaLogDay(workFolder, platform::Os().clock->WallNow());
    std::lock_guard<std::mutex> lock(identityMutex_);
    identity_.downloaderId = downloaderId;
    identity_.siteId = siteId;
    identity_.languageId = languageId;
    identity_.productName = productName;
    identity_.extraDownloadUrl = extraDownloadUrl;
    identity_.toolkit = toolkit;
    identity_.workFolder = workFolder;
    identity_.mainPid = mainPid;
    identity_.host = host;
    identity_.isNew = isNew;
}

// Returns a copy, so a sender sees one consistent set of values and holds no lock during its send.
// The host is copied as a pointer only and must stay alive.
CSingleUserLog::Identity CSingleUserLog::CurrentIdentity() const {
    std::lock_guard<std::mutex> lock(identityMutex_);
    return identity_;
}

// Returns 0, so to the caller a dropped event looks the same as a queued one; only the log tells
// them apart.
int CSingleUserLog::NoteDropped(const std::string& category, const std::string& action) {
    // Once per run: a busy queue tends to stay busy, and the log has locks of its own.
    if (!dropLogged_.exchange(true))
        LOG(INFO) << " usage event dropped, queue busy for " << kLockLimit.count() << " ms: " << category << "###"
                  << action;
    return 0;
}

// Call it after the push, never before: the thread clears the flag and looks at the queues again,
// so an item pushed later without a wake could lie there unsent. One notification is enough, as
// only the sending thread waits on wakeCv_.
void CSingleUserLog::Wake() {
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        wakeFlag_ = true;
    }
    wakeCv_.notify_one();
}

int CSingleUserLog::AddUserLog(const std::string& category, const std::string& action, const std::string& label,
                               bool wait) {
    if (SendsNothing()) return kAutoRunResult;
    if (wait) {
        if (!lib_) return -1;
        // Runs on the caller's thread and bypasses the queue, so this event may overtake others
        // that were queued before it.
        const int rc = report::SendWaiting([&] { return SendAnalytics(category, action, label); });
        if (rc != 0)
            LOG(INFO) << " send ga4 fail, bWait = true, retry is max, retcode = " << rc << ", " << category << "###"
                      << action;
        return rc;
    }

    if (!analyticsQueue_.Push(AnalyticsItem{category, action, label})) return NoteDropped(category, action);
    Wake();
    return 0;
}

// Runs on the sending thread for queued items and on the caller's for waiting ones. The identity
// is read here, so a queued event carries the values current when it is sent, not when it was
// added; funnel records differ, their text being fixed when they are added.
int CSingleUserLog::SendAnalytics(const std::string& category, const std::string& action, const std::string& label) {
    if (SendsNothing()) return kAutoRunResult;
    if (!lib_) return -1;
    const Identity id = CurrentIdentity();
    report::AnalyticsFields f;
    f.measurementId = config::Settings::Get(config::Settings::kGa4MeasurementId);
    f.toolsVersion = toolsVersion_;
    f.category = category;
    f.action = action;
    f.label = label;
    f.trafficType = report::TrafficTypeOf(id.siteId);
    f.channelTag =
        report::ChannelTagOf(id.siteId, id.extraDownloadUrl, config::Settings::Get(config::Settings::kGa4ChannelTags));
    f.productName = id.productName;
    f.countryPart = countryPart_;
    f.languagePart = languagePart_;
    f.osText = osText_;
    f.toolkit = id.toolkit;
    return lib_->SendGA4(report::BuildAnalyticsQuery(f));
}

std::string CSingleUserLog::BuildFunnelRecord(const Json::Value& actions, bool toolkit) {
    const Identity id = CurrentIdentity();
    report::FunnelFields f;
    f.isNew = id.isNew;
    f.product = id.productName;
    // Without a host, product version and language go out as empty texts.
    f.productVersion = id.host ? id.host->ProductVersion() : std::string();
    f.crossEndId = crossEndId_;
    f.toolsVersion = toolsVersion_;
    f.toolsLang = id.host ? FuntionImpl::LanguageCodeOf(id.host->UiLanguage()) : std::string();
    // The argument wins over the stored identity: true gives 2 whatever the identity says; false
    // gives 1 if the identity has toolkit set, else 0.
    f.kitType = toolkit ? 2 : (id.toolkit ? 1 : 0);
    f.pid = id.mainPid;
    // The first record of the run notes the tools version (once a folder is known).
    if (!id.workFolder.empty() && firstFunnel_.exchange(false)) {
        if (!report::StoreGaLogVersion(id.workFolder, toolsVersion_))
            LOG(INFO) << " galog.json could not be written in " << id.workFolder;
    }
    return report::FunnelRecordText(f, actions);
}

// Takes the finished record; category and action serve only the log lines here.
int CSingleUserLog::DeliverFunnel(const std::string& text, const std::string& category, const std::string& action,
                                  bool wait) {
    if (wait) {
        if (!lib_) return -1;
        const int rc = report::SendWaiting([&] { return lib_->SoftDataReport(text); });
        if (rc != 0)
            LOG(INFO) << " send funnel fail, bWait = true, retry is max, retcode = " << rc << ", " << category << "###"
                      << action;
        return rc;
    }
    if (!funnelQueue_.Push(text)) return NoteDropped(category, action);
    Wake();
    return 0;
}

int CSingleUserLog::AddUserLog_funnel(const std::string& eventType, const std::string& coreFuncName, int step,
                                      const std::string& category, const std::string& action, const std::string& label,
                                      bool wait, bool toolkit) {
    // Tested before the record is built, because building one may write the version file.
    if (SendsNothing()) return kAutoRunResult;
    const Json::Value actions = report::FunnelActions(eventType, coreFuncName, step, category, action, label);
    return DeliverFunnel(BuildFunnelRecord(actions, toolkit), category, action, wait);
}

int CSingleUserLog::AddUserLog_funnelEx(const std::string& category, const std::string& action,
                                        const std::map<std::string, std::string>& values, bool wait, bool toolkit) {
    if (SendsNothing()) return kAutoRunResult;
    const Json::Value actions = report::FunnelExActions(category, action, values);
    return DeliverFunnel(BuildFunnelRecord(actions, toolkit), category, action, wait);
}

// Asks both queues even if the first has items, as the caller needs both answers. They may be
// outdated on return; wakeFlag_ makes up for that in the thread's loop.
bool CSingleUserLog::QueuesEmpty(bool& analyticsEmpty, bool& funnelEmpty) {
    analyticsEmpty = analyticsQueue_.Empty();
    funnelEmpty = funnelQueue_.Empty();
    return analyticsEmpty && funnelEmpty;
}

void CSingleUserLog::HandleAnalyticsItem() {
    const auto send = [this](const AnalyticsItem& i) { return SendAnalytics(i.category, i.action, i.label); };
    analyticsQueue_.SendFront(lib_ != nullptr, send, [](int rc, const AnalyticsItem& item) {
        LOG(INFO) << " send ga4 fail in ga4 queue, retry is max, retcode = " << rc << ", " << item.category << "###"
                  << item.action;
    });
}

void CSingleUserLog::HandleFunnelItem() {
    // Uses lib_ unchecked, so it must not run without a library; the first argument of SendFront
    // passes that on.
    const auto send = [this](const std::string& text) { return lib_->SoftDataReport(text); };
    funnelQueue_.SendFront(lib_ != nullptr, send, [](int rc, const std::string&) {
        LOG(INFO) << " send funnel fail in funnel queue, retry is max, retcode = " << rc << ", "
                  << "###";
    });
}

int CSingleUserLog::UserLogManagerThread() {
    if (lib_) {
        std::string guid, userId;
        // Up to three tries before the first event, giving up early when abandoned. The lock is
        // released before the library is called, so Wake and the stopping calls are not held up by
        // it. Failing all three does not stop the loop below.
        for (int i = 0; i < 3; ++i) {
            {
                std::lock_guard<std::mutex> lock(wakeMutex_);
                if (abandon_) break;
            }
            if (lib_->GetUserIdentity(guid, userId) == 0) break;
        }
    }
    for (;;) {
        bool analyticsEmpty = false, funnelEmpty = false;
        // Read before wakeMutex_ is taken. If an event arrives in between, both answers still say
        // empty, but Wake has raised the flag: the thread then clears it and looks again instead
        // of sleeping on a filled queue.
        QueuesEmpty(analyticsEmpty, funnelEmpty);
        {
            std::unique_lock<std::mutex> lock(wakeMutex_);
            if (abandon_) break;
            if (analyticsEmpty && funnelEmpty) {
                // An event added after the emptiness check has raised the flag by now.
                if (!wakeFlag_) {
                    // Reached only with both queues empty and no wake pending, which is how exit_
                    // drains before it ends the thread. When exit_ itself ends the wait below, the
                    // loop makes one more pass and breaks here.
                    if (exit_) break;
                    wakeCv_.wait(lock, [this] { return wakeFlag_ || exit_ || abandon_; });
                }
                wakeFlag_ = false;
                continue;
            }
        }
        // At most one call for each queue per round, so a long backlog in one does not hold up the
        // other, and abandon_ is checked again in between.
        if (!analyticsEmpty) HandleAnalyticsItem();
        if (!funnelEmpty) HandleFunnelItem();
    }
    // Notified under the lock: once the waiter sees done_, this thread no
    // longer touches the object (it may be detached and the object gone).
    std::lock_guard<std::mutex> lock(doneMutex_);
    done_ = true;
    doneCv_.notify_all();
    return 0;
}

bool CSingleUserLog::WaitThreadForExit() {
    LOG(INFO) << " CSingleUserLog WaitThreadForExit";
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        // Only exit_ is set, not abandon_, so the thread keeps sending what is queued while this
        // call waits.
        exit_ = true;
    }
    wakeCv_.notify_all();

    bool finished;
    {
        std::unique_lock<std::mutex> lock(doneMutex_);
        // On the program's clock, so tests step it.
        finished = platform::Os().clock->WaitFor(doneCv_, lock, kExitWaitMs, [this] { return done_; });
    }
    if (finished) {
        // done_ is already set, so this join only waits for the thread's last steps.
        JoinSender();
        return true;
    }
    DropUnsent();
    // It ends after its send in flight; nobody waits for that but the destructor.
    std::lock_guard<std::mutex> lock(joinMutex_);
    // Destroying a std::thread that is still joinable terminates the program. Once detached, the
    // thread can be awaited only through done_, as JoinSender does.
    if (thread_.joinable()) thread_.detach();
    return true;
}

void CSingleUserLog::JoinSender() {
    {
        std::lock_guard<std::mutex> lock(joinMutex_);
        if (thread_.joinable()) {
            // Joining under joinMutex_ cannot deadlock with the sending thread, which never takes
            // that lock. A second caller waits for the lock, then finds nothing to join and sees
            // done_ set.
            thread_.join();
            return;
        }
    }
    std::unique_lock<std::mutex> lock(doneMutex_);
    doneCv_.wait(lock, [this] { return done_; });
}

void CSingleUserLog::DropUnsent() {
    const size_t analytics = analyticsQueue_.Clear();
    const size_t funnel = funnelQueue_.Clear();
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        abandon_ = true;  // the send in flight ends by its time-out, and nothing after it starts
    }
    // Wakes the thread in case it is waiting, so that it sees abandon_ and ends.
    wakeCv_.notify_all();
    LOG(INFO) << " CSingleUserLog: no collector answered within " << kExitWaitMs
              << " ms; not sent, dropped: " << analytics << " analytics events and " << funnel
              << " funnel records; a send in flight is abandoned";
}
