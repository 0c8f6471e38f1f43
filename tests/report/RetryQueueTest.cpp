/*
 * Drives a RetryQueue one SendFront at a time and checks the order of the tries, the items given
 * up and the items dropped. Sender supplies the two callbacks and records what reaches them.
 * SendWaiting, which repeats a send without a queue, is checked at the end.
 */
#include "report/RetryQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Queue = report::RetryQueue<std::string>;

struct Sender {
    std::vector<std::string> sent;     // every try, in order
    std::vector<std::string> givenUp;  // "code:item"
    std::vector<std::string> failing;  // items whose every send fails with 7

    void Step(Queue& queue, bool canSend = true) {
        queue.SendFront(
            canSend,
            [this](const std::string& item) {
                sent.push_back(item);
                // Code 0 counts as sent; 7 makes the queue try the item again.
                return std::find(failing.begin(), failing.end(), item) == failing.end() ? 0 : 7;
            },
            [this](int rc, const std::string& item) { givenUp.push_back(std::to_string(rc) + ":" + item); });
    }
};

TEST(RetryQueueTest, AFailedItemGoesBehindTheOthersUntilItsRetriesAreSpent) {
    Queue queue(3, std::chrono::milliseconds(200));
    Sender sender;
    sender.failing = {"a"};
    ASSERT_TRUE(queue.Push("a"));
    ASSERT_TRUE(queue.Push("b"));
    // Five steps are enough; the limit of ten ends the test if the queue never empties.
    for (int i = 0; i < 10 && !queue.Empty(); ++i) sender.Step(queue);
    ASSERT_TRUE(queue.Empty());
    // The first failure puts "a" behind "b"; after that it is alone and uses up its retries.
    EXPECT_EQ(sender.sent, (std::vector<std::string>{"a", "b", "a", "a", "a"})) << "one send and three retries";
    EXPECT_EQ(sender.givenUp, (std::vector<std::string>{"7:a"}));
}

TEST(RetryQueueTest, WhatIsTakenWhileNothingCanSendIsDropped) {
    Queue queue(3, std::chrono::milliseconds(200));
    Sender sender;
    ASSERT_TRUE(queue.Push("a"));
    ASSERT_TRUE(queue.Push("b"));
    // Takes "a" off the queue without calling either callback, so only "b" is left to send.
    sender.Step(queue, false);
    sender.Step(queue);
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(sender.sent, (std::vector<std::string>{"b"}));
    EXPECT_TRUE(sender.givenUp.empty());

    sender.Step(queue);  // an empty queue sends nothing
    EXPECT_EQ(sender.sent.size(), 1u);
}

TEST(RetryQueueTest, ClearTellsHowManyItemsWentAndAWaitedSendTriesThreeTimes) {
    Queue queue(3, std::chrono::milliseconds(200));
    ASSERT_TRUE(queue.Push("a"));
    ASSERT_TRUE(queue.Push("b"));
    EXPECT_FALSE(queue.Empty());
    EXPECT_EQ(queue.Clear(), 2u);
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(queue.Clear(), 0u);

    int tries = 0;
    EXPECT_EQ(report::SendWaiting([&] { return ++tries == 2 ? 0 : 5; }), 0);
    EXPECT_EQ(tries, 2) << "a send that succeeds is not repeated";
    tries = 0;
    // The tries return 11, 12 and 13, none of them 0, so all three are made.
    EXPECT_EQ(report::SendWaiting([&] { return ++tries + 10; }), 13) << "the last try's code";
    EXPECT_EQ(tries, 3);
}

}  // namespace
