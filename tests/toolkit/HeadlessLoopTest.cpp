/*
 * Tests the event loop that drives headless windows on a fake clock: posted messages, timers,
 * closing, nested modal loops and quitting. Calls on a window queue work, and RunPending,
 * AdvanceBy, AdvanceTo, Run or RunModal deliver it to a RecordingHandler, whose event list the
 * tests compare. Time moves when a test advances the clock or when the loop steps it to a due
 * timer, so most tests need no real waiting. Worker threads touch the window through PostMessage
 * alone, and handlers run on the thread that pumps the loop.
 */
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "RecordingHandler.h"
#include "SkinFixtures.h"
#include "fakes/FakeClock.h"
#include "toolkit/Container.h"
#include "toolkit/HeadlessWindow.h"
#include "toolkit/HeadlessWindowSystem.h"
#include "toolkit/ZipSkinPackage.h"

namespace toolkit {
namespace {

using toolkit_test::RecordingHandler;

// Members are built in declaration order and destroyed in reverse: the clock and package exist
// before the window system that uses them, and the window goes before the handler it reports to.
class HeadlessLoop : public ::testing::Test {
protected:
    HeadlessLoop()
        : package_(ZipSkinPackage::OpenCopy(toolkit_test::MakeZip({
              {"main.xml", "<Window size=\"200,100\"><VerticalLayout><Button name=\"go\"/></VerticalLayout></Window>"},
              {"box.xml",
               "<Window size=\"120,60\"><VerticalLayout><Button name=\"btn_yes\"/></VerticalLayout></Window>"},
          }))),
          system_(*package_, clock_), handler_(&clock_) {
        // The loop has no clock control of its own; this callback is how it jumps to the next due
        // time.
        system_.SetTimeStepper([this](int64_t ms) { clock_.Advance(ms); });
        main_ = system_.CreateHeadlessWindow("main.xml", &handler_);
        start_ = clock_.NowMs();
    }
    // ASSERT macros return from the function, which a constructor does not allow, so the window is
    // checked here.
    void SetUp() override { ASSERT_NE(main_, nullptr); }

    // (timer id, ms since the start) of every timer call so far.
    std::vector<std::pair<int64_t, int64_t>> Fires() const {
        std::vector<std::pair<int64_t, int64_t>> out;
        for (const auto& e : handler_.Of("timer")) out.emplace_back(e.a, e.at - start_);
        return out;
    }

    fakes::FakeClock clock_;
    std::unique_ptr<ZipSkinPackage> package_;
    HeadlessWindowSystem system_;
    RecordingHandler handler_;
    std::unique_ptr<HeadlessWindow> main_;
    int64_t start_ = 0;
};

TEST_F(HeadlessLoop, TimersFireAtTheirDueTimes) {
    main_->StartTimer(1, 1000);
    main_->StartTimer(2, 2500);
    EXPECT_TRUE(main_->IsTimerRunning(1));
    system_.AdvanceBy(5000);
    // At 5000 both timers are due, timer 1 for the fifth time and timer 2 for the second, and each
    // gets its own call.
    std::vector<std::pair<int64_t, int64_t>> expected = {{1, 1000}, {1, 2000}, {2, 2500}, {1, 3000},
                                                         {1, 4000}, {1, 5000}, {2, 5000}};
    EXPECT_EQ(Fires(), expected);
    EXPECT_EQ(clock_.NowMs() - start_, 5000);
    // Timer 1 is next due at 6000 and timer 2 at 7500, so the earlier one is reported.
    EXPECT_EQ(system_.NextTimerDue(), start_ + 6000);
}

TEST_F(HeadlessLoop, StoppedAndRestartedTimers) {
    main_->StartTimer(1, 1000);
    main_->StartTimer(2, 1000);
    handler_.onTimer = [&](int id) {
        // The time check limits the restart to the first firing; otherwise each call would restart
        // the timer again.
        if (id == 1 && clock_.NowMs() - start_ == 1000) {
            main_->StopTimer(2);        // due at the same moment, must not fire
            main_->StartTimer(1, 300);  // restarting moves its phase
        }
    };
    system_.AdvanceBy(1700);
    // The new period counts from the restart at 1000, giving 1300 and 1600; the next would be
    // 1900, past the end at 1700.
    std::vector<std::pair<int64_t, int64_t>> expected = {{1, 1000}, {1, 1300}, {1, 1600}};
    EXPECT_EQ(Fires(), expected);
    EXPECT_FALSE(main_->IsTimerRunning(2));
    main_->StopTimer(1);
    main_->StopTimer(42);  // never started: nothing happens
    EXPECT_EQ(system_.NextTimerDue(), std::nullopt);
}

TEST_F(HeadlessLoop, LateTimerFiresOnce) {
    main_->StartTimer(5, 100);
    clock_.Advance(1000);  // the loop did not run for ten periods
    // Missed periods collapse into a single call and are not made up one by one.
    EXPECT_EQ(system_.RunPending(), 1);
    EXPECT_EQ(system_.RunPending(), 0);
    // The next period counts from the late firing, so it is due at 1100 after the start, not at a
    // multiple missed earlier.
    EXPECT_EQ(system_.NextTimerDue(), clock_.NowMs() + 100);
}

TEST_F(HeadlessLoop, PostedMessagesComeBeforeTimersAndInOrder) {
    main_->StartTimer(9, 10);
    // Moving the clock directly makes the timer due without running the loop, so it competes with
    // the messages in the same pass.
    clock_.Advance(10);
    main_->PostMessage(2952, 40);
    main_->PostMessage(2952, 41);
    main_->PostMessage(2944, 9);
    // The count covers both kinds of work: three messages and one timer.
    EXPECT_EQ(system_.RunPending(), 4);
    ASSERT_EQ(handler_.events.size(), 4u);
    EXPECT_EQ(handler_.events[0], (RecordingHandler::Event{"message", "", 2952, 40, clock_.NowMs()}));
    EXPECT_EQ(handler_.events[1].b, 41);
    EXPECT_EQ(handler_.events[2].a, 2944);
    EXPECT_EQ(handler_.events[3].kind, "timer");
}

TEST_F(HeadlessLoop, MessagesPostedByAHandlerWaitForTheNextPass) {
    handler_.onMessage = [&](int message, int64_t) {
        if (message == 1) main_->PostMessage(2, 0);
    };
    main_->PostMessage(1, 0);
    // A pass handles what was queued when it began, so a handler that keeps posting cannot hold it
    // forever.
    EXPECT_EQ(system_.RunPending(), 1);
    EXPECT_EQ(system_.RunPending(), 1);
    EXPECT_EQ(handler_.Of("message").size(), 2u);
}

TEST_F(HeadlessLoop, CloseIsQueuedAndEndsTheWindow) {
    main_->StartTimer(1, 50);
    main_->PostMessage(100, 0);
    main_->CloseWindow(7);
    main_->CloseWindow(8);  // a later request loses
    // The request shows at once, but the window closes when the loop reaches it in the queue,
    // after message 100.
    EXPECT_TRUE(main_->State().closeRequested);
    EXPECT_FALSE(main_->IsClosed());
    // Posted behind the close request, so it is never delivered.
    main_->PostMessage(101, 0);

    system_.RunPending();
    EXPECT_TRUE(main_->IsClosed());
    EXPECT_EQ(main_->State().result, 7);
    EXPECT_FALSE(main_->IsTimerRunning(1));
    std::vector<RecordingHandler::Event> expected = {{"message", "", 100, 0, clock_.NowMs()},
                                                     {"close", "", 7, 0, clock_.NowMs()}};
    EXPECT_EQ(handler_.events, expected);

    // A closed window gets nothing more.
    main_->PostMessage(102, 0);
    main_->StartTimer(2, 10);
    system_.AdvanceBy(100);
    EXPECT_EQ(handler_.events.size(), 2u);
}

TEST_F(HeadlessLoop, MessagesToADestroyedWindowAreDropped) {
    main_->PostMessage(100, 0);
    // Destroying the window discards its queued messages, so the next pass has nothing to count.
    main_.reset();
    EXPECT_EQ(system_.RunPending(), 0);
    EXPECT_TRUE(handler_.events.empty());
}

TEST_F(HeadlessLoop, PostingFromSeveralThreads) {
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            // The message number carries the thread and the parameter the sequence number, which
            // lets the check below separate the streams.
            for (int i = 0; i < kEach; ++i) main_->PostMessage(3000 + t, i);
        });
    }
    // The window thread keeps pumping while the others post.
    size_t received = 0;
    while (received < static_cast<size_t>(kThreads * kEach)) {
        // A timeout leaves the loop, so a lost message fails the count below and does not hang the
        // test.
        if (!system_.WaitForPosted(std::chrono::seconds(10))) break;
        system_.RunPending();
        received = handler_.Of("message").size();
    }
    // Joining comes before the assertions, because a failed ASSERT returns and destroying a
    // joinable std::thread ends the process.
    for (auto& th : threads) th.join();
    system_.RunPending();

    auto messages = handler_.Of("message");
    ASSERT_EQ(messages.size(), static_cast<size_t>(kThreads * kEach));
    std::vector<int64_t> next(kThreads, 0);
    for (const auto& m : messages) {
        int t = static_cast<int>(m.a - 3000);
        // Message 3002 with parameter 17 belongs to thread 2, whose counter must stand at 17. The
        // range checks protect the index into the counters.
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(m.b, next[t]++);  // each thread's order is kept
    }
}

TEST_F(HeadlessLoop, NestedModalLoopKeepsTheOwnerRunning) {
    // Declared before the box, so the box is destroyed first and never outlives its handler.
    RecordingHandler boxHandler(&clock_);
    std::unique_ptr<HeadlessWindow> box;
    bool modalResult = false;
    main_->StartTimer(2000, 300);
    boxHandler.onTimer = [&](int id) {
        if (id == 777) {
            // Stopping the timer makes it fire once; closing is queued, and the modal loop ends
            // after handling it.
            box->StopTimer(777);
            box->CloseWindow(1);
        }
    };
    handler_.onMessage = [&](int message, int64_t) {
        if (message != 2950) return;
        box = system_.CreateHeadlessWindow("box.xml", &boxHandler);
        ASSERT_NE(box, nullptr);
        main_->EnableWindow(false);
        box->CenterWindow();
        box->ShowWindow(true);
        box->StartTimer(777, 1000);
        // The handler stays inside this call until the box has closed. The nested loop pumps both
        // windows and steps the clock itself, which is how 1000 ms pass during one RunPending.
        modalResult = system_.RunModal([&] { return box->IsClosed(); });
        main_->EnableWindow(true);
    };
    main_->PostMessage(2950, 0);
    system_.RunPending();

    EXPECT_TRUE(modalResult);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->State().result, 1);
    EXPECT_EQ(clock_.NowMs() - start_, 1000);
    // The owner's timer kept firing inside the box's loop.
    std::vector<std::pair<int64_t, int64_t>> expected = {{2000, 300}, {2000, 600}, {2000, 900}};
    EXPECT_EQ(Fires(), expected);
    EXPECT_TRUE(main_->State().enabled);
}

TEST_F(HeadlessLoop, ModalLoopOpenedByAHandlerTakesOverTheQueue) {
    RecordingHandler boxHandler(&clock_);
    std::unique_ptr<HeadlessWindow> box;
    std::vector<std::string> order;
    main_->StartTimer(1, 500);
    main_->StartTimer(2, 500);  // due together with timer 1
    handler_.onTimer = [&](int id) {
        order.push_back("timer " + std::to_string(id) + " at " + std::to_string(clock_.NowMs() - start_));
        // Timer 1 fires again inside the nested loop, and the check on box keeps it from opening a
        // second one.
        if (id == 1 && !box) {
            box = system_.CreateHeadlessWindow("box.xml", &boxHandler);
            box->StartTimer(777, 1000);
            system_.RunModal([&] { return box->IsClosed(); });
            order.push_back("box closed");
        }
    };
    handler_.onMessage = [&](int message, int64_t) { order.push_back("message " + std::to_string(message)); };
    boxHandler.onTimer = [&](int) { box->CloseWindow(1); };
    main_->PostMessage(10, 0);
    // The target is 500, yet the nested loop carries the clock to 1500, where the box's timer,
    // started at 500, closes it.
    system_.AdvanceTo(start_ + 500);
    // The box's loop handles timer 2 at its due time; the outer pass does not
    // fire it again afterwards.
    std::vector<std::string> expected = {"message 10",      "timer 1 at 500",  "timer 2 at 500",  "timer 1 at 1000",
                                         "timer 2 at 1000", "timer 1 at 1500", "timer 2 at 1500", "box closed"};
    EXPECT_EQ(order, expected);
}

TEST_F(HeadlessLoop, IdleHookPlaysTheUser) {
    RecordingHandler boxHandler(&clock_);
    auto box = system_.CreateHeadlessWindow("box.xml", &boxHandler);
    ASSERT_NE(box, nullptr);
    boxHandler.onNotify = [&](const Notification& n) {
        // Closing from the notification mirrors a dialog's Yes button, with 2 as the result the
        // test looks for.
        if (n.type == "click" && n.sender == "btn_yes") box->CloseWindow(2);
    };
    int idleCalls = 0;
    // The loop calls the hook when it has no other work. Here it clicks the button, which queues
    // the close, so one call is enough.
    system_.SetIdleHook([&] {
        ++idleCalls;
        return box->Click("btn_yes");
    });
    EXPECT_TRUE(system_.RunModal([&] { return box->IsClosed(); }));
    EXPECT_EQ(box->State().result, 2);
    EXPECT_EQ(idleCalls, 1);
}

TEST_F(HeadlessLoop, ModalLoopWaitsForWorkerThreads) {
    // The message may arrive before or during the modal loop; the condition holds either way.
    std::thread worker([this] { main_->PostMessage(2949, 0); });
    // With no timers left the loop waits in real time, and this limit bounds that wait.
    system_.SetRealWaitLimit(std::chrono::seconds(10));
    EXPECT_TRUE(system_.RunModal([&] { return !handler_.Of("message").empty(); }));
    worker.join();
    EXPECT_EQ(clock_.NowMs(), start_);  // no timer: time stood still
}

TEST_F(HeadlessLoop, ModalLoopWithADeadlineDoesNotReachLaterTimers) {
    main_->StartTimer(1, 5000);
    std::thread worker([this] { main_->PostMessage(2953, 0); });
    // The deadline keeps the loop from jumping to the timer at 5000 while the worker has yet to
    // post, so it waits for the thread instead.
    EXPECT_TRUE(system_.RunModalUntil([&] { return !handler_.Of("message").empty(); }, start_ + 1000));
    worker.join();
    EXPECT_TRUE(handler_.Of("timer").empty());
    EXPECT_EQ(clock_.NowMs(), start_);
}

TEST_F(HeadlessLoop, ModalLoopGivesUpWhenNothingCanHappen) {
    // Nothing is queued, no timer runs and no thread posts, so after the short real wait the loop
    // returns false with its condition unmet.
    system_.SetRealWaitLimit(std::chrono::milliseconds(1));
    EXPECT_FALSE(system_.RunModal([] { return false; }));
}

TEST_F(HeadlessLoop, RunEndsWithTheQuitCode) {
    main_->StartTimer(1, 100);
    handler_.onTimer = [&](int) {
        // The event is recorded before this callback runs, so the count reaches three during the
        // third firing, at 3 * 100 = 300 ms.
        if (handler_.Of("timer").size() == 3) system_.PostQuit(3);
    };
    EXPECT_EQ(system_.Run(), 3);
    EXPECT_TRUE(system_.QuitRequested());
    EXPECT_EQ(clock_.NowMs() - start_, 300);
}

// A control with timers of its own, like an animated progress bar.
class TickingControl : public Control {
public:
    explicit TickingControl(std::vector<int>* ticks) : ticks_(ticks) {}
    void OnTimer(int id) override { ticks_->push_back(id); }

private:
    std::vector<int>* ticks_;
};

// Something outside the tree that animates with timers (a carousel).
class Animation : public TimerTarget {
public:
    void OnTimer(int id) override { ++fired[id]; }
    std::map<int, int> fired;
};

TEST_F(HeadlessLoop, TargetTimersAreSeparateFromTheHandlers) {
    std::vector<int> ticks;
    auto* row = main_->Root()->AsContainer();
    ASSERT_NE(row, nullptr);
    auto* ticking = static_cast<TickingControl*>(row->Add(std::make_unique<TickingControl>(&ticks)));
    ASSERT_EQ(ticking->GetWindow(), main_.get());  // adopted by the window's tree

    Animation anima;
    // A target timer is identified by its target and id together, so the three timers numbered
    // 1697 do not replace one another.
    ticking->GetWindow()->StartTargetTimer(ticking, 1697, 100);
    main_->StartTargetTimer(&anima, 1697, 20);
    main_->StartTimer(1697, 1000);  // the same id for the handler
    system_.AdvanceBy(200);
    EXPECT_EQ(ticks, (std::vector<int>{1697, 1697}));
    // In 200 ms the 20 ms timer fires ten times and the 100 ms one twice, while the handler's 1000
    // ms timer is not yet due.
    EXPECT_EQ(anima.fired[1697], 10);
    EXPECT_TRUE(handler_.Of("timer").empty());

    // A control that leaves the tree takes its timers along.
    TimerTarget* key = ticking;
    row->RemoveAt(row->IndexOf(ticking));
    EXPECT_FALSE(main_->IsTimerRunning(1697, key));
    // Anima is in no tree, so nothing stops its timer for it. This call needs no id, just the
    // target.
    main_->StopTargetTimers(&anima);
    system_.AdvanceBy(1000);
    EXPECT_EQ(ticks.size(), 2u);
    EXPECT_EQ(anima.fired[1697], 10);
    // The clock is now at 1200, so the handler's own timer has fired once, at 1000.
    EXPECT_EQ(handler_.Of("timer").size(), 1u);
}

TEST_F(HeadlessLoop, ControlsOfADestroyedWindowLetGo) {
    std::vector<int> ticks;
    auto* ticking =
        static_cast<TickingControl*>(main_->Root()->AsContainer()->Add(std::make_unique<TickingControl>(&ticks)));
    main_->StartTargetTimer(ticking, 1, 10);
    main_.reset();  // the tree dies with the window; nothing may reach it
    // A surviving timer would have ticked ten times in this span.
    system_.AdvanceBy(100);
    EXPECT_TRUE(ticks.empty());
    EXPECT_EQ(system_.NextTimerDue(), std::nullopt);
}

TEST_F(HeadlessLoop, AdvanceWithoutTimersJustMovesTime) {
    system_.AdvanceTo(start_ + 250);
    EXPECT_EQ(clock_.NowMs() - start_, 250);
    system_.AdvanceTo(start_ + 100);  // never backwards
    EXPECT_EQ(clock_.NowMs() - start_, 250);
}

}  // namespace
}  // namespace toolkit
