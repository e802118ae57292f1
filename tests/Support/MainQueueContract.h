// What every `MainQueue` promises (Platform/MainQueue.h), as one typed suite that each implementation
// instantiates with a driver of its own, so the fake the application's tests run on and the real queue
// cannot drift apart.
//
//   template <> struct MainQueueDriver<FakeMainQueue> { ... };
//   INSTANTIATE_TYPED_TEST_SUITE_P(FakeMainQueue, MainQueueContract, FakeMainQueue);
//
// Each instantiation is named after its queue: one test program may hold several.
//
// A driver says how to make a queue and how its main loop turns:
//
//   static std::unique_ptr<Queue> make();
//   // Turns the loop until `done` holds; false when a generous bound passed first. The bound only
//   // keeps a broken queue from hanging the test; it is never a measurement.
//   static bool runUntil(Queue& queue, const std::function<bool()>& done);
//   // Keeps the main thread from turning while `duration` passes on the queue's clock, as busy work
//   // or a machine asleep does.
//   static void busyFor(Queue& queue, Seconds duration);
//   // Lets the loop run whatever could still be due once a queue is gone.
//   static void settle();
//
// Nothing here asserts how long anything took; a timer is only checked not to run early.
#pragma once

#include "Platform/MainQueue.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pelloro {

template <class Queue> struct MainQueueDriver;

template <class Queue> class MainQueueContract : public ::testing::Test {
protected:
    using Driver = MainQueueDriver<Queue>;

    bool runUntil(const std::function<bool()>& done) { return Driver::runUntil(*subject, done); }

    // Turns the loop until a marker timer after `delay` has run, so that whatever was due before it
    // had its chance to run.
    void runPast(Seconds delay) {
        bool marker = false;
        auto handle = subject->after(delay, [&] { marker = true; });
        ASSERT_TRUE(runUntil([&] { return marker; }));
    }

    std::unique_ptr<Queue> subject = Driver::make();
};

TYPED_TEST_SUITE_P(MainQueueContract);

TYPED_TEST_P(MainQueueContract, PostedWorkRunsOnALaterTurnInPostingOrder) {
    auto& queue = *this->subject;
    std::vector<std::string> order;
    queue.post([&] {
        order.push_back("a");
        queue.post([&] { order.push_back("c"); });
    });
    queue.post([&] { order.push_back("b"); });
    EXPECT_TRUE(order.empty()) << "post never runs work at once";
    ASSERT_TRUE(this->runUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
}

TYPED_TEST_P(MainQueueContract, WorkPostedFromOtherThreadsRunsOnTheMainThreadInEachThreadsOrder) {
    auto& queue = *this->subject;
    const auto mainThread = std::this_thread::get_id();
    constexpr int threads = 4;
    constexpr int perThread = 500;
    std::vector<std::vector<int>> seen(threads);
    int offMain = 0;
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                queue.post([&, t, i] {
                    if (std::this_thread::get_id() != mainThread)
                        ++offMain;
                    seen[t].push_back(i);
                });
        });
    for (auto& poster : posters)
        poster.join();
    ASSERT_TRUE(this->runUntil([&] {
        std::size_t total = 0;
        for (const auto& s : seen)
            total += s.size();
        return total == threads * perThread;
    }));
    EXPECT_EQ(offMain, 0);
    for (int t = 0; t < threads; ++t)
        for (int i = 0; i < perThread; ++i)
            ASSERT_EQ(seen[t][static_cast<std::size_t>(i)], i) << "thread " << t;
}

TYPED_TEST_P(MainQueueContract, DelaysOfZeroOrLessOrNotANumberRunOnALaterTurn) {
    auto& queue = *this->subject;
    int fired = 0;
    std::vector<TimerHandle> handles;
    for (double delay : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN()})
        handles.push_back(queue.after(Seconds(delay), [&] { ++fired; }));
    EXPECT_EQ(fired, 0);
    ASSERT_TRUE(this->runUntil([&] { return fired == 3; }));
}

TYPED_TEST_P(MainQueueContract, TimersRunOnceInDueOrderAndNeverBeforeTheirDelay) {
    auto& queue = *this->subject;
    std::vector<std::pair<std::string, Seconds>> fired;
    const auto start = queue.now();
    auto late = queue.after(Seconds(0.12), [&] { fired.emplace_back("late", queue.now()); });
    auto early = queue.after(Seconds(0.03), [&] { fired.emplace_back("early", queue.now()); });
    ASSERT_TRUE(this->runUntil([&] { return fired.size() == 2; }));
    this->runPast(Seconds(0.05));
    ASSERT_EQ(fired.size(), 2u) << "a one-shot timer runs once";
    EXPECT_EQ(fired[0].first, "early");
    EXPECT_EQ(fired[1].first, "late");
    EXPECT_GE(fired[0].second - start, Seconds(0.03));
    EXPECT_GE(fired[1].second - start, Seconds(0.12));
    EXPECT_TRUE(late.armed()) << "a fired one-shot still counts as armed until cancelled";
}

TYPED_TEST_P(MainQueueContract, CancelledAndDroppedTimersNeverRun) {
    auto& queue = *this->subject;
    std::vector<std::string> ran;
    auto cancelled = queue.after(Seconds(0.01), [&] { ran.push_back("cancelled"); });
    cancelled.cancel();
    EXPECT_FALSE(cancelled.armed());
    {
        auto dropped = queue.every(Seconds(0.01), [&] { ran.push_back("dropped"); });
    }
    TimerHandle replaced = queue.after(Seconds(0.01), [&] { ran.push_back("replaced"); });
    replaced = queue.after(Seconds(0.02), [&] { ran.push_back("kept"); });
    this->runPast(Seconds(0.08));
    EXPECT_EQ(ran, std::vector<std::string>{"kept"});
}

TYPED_TEST_P(MainQueueContract, ARepeatingTimerMayCancelItselfFromItsOwnWork) {
    auto& queue = *this->subject;
    int ticks = 0;
    TimerHandle handle;
    handle = queue.every(Seconds(0.01), [&] {
        if (++ticks == 3)
            handle.cancel();
    });
    ASSERT_TRUE(this->runUntil([&] { return ticks == 3; }));
    this->runPast(Seconds(0.08));
    EXPECT_EQ(ticks, 3);
}

TYPED_TEST_P(MainQueueContract, ReplacingAHandleFromItsOwnWorkCancelsTheOldTimer) {
    auto& queue = *this->subject;
    int first = 0;
    int second = 0;
    TimerHandle handle;
    handle = queue.every(Seconds(0.01), [&] {
        ++first;
        handle = queue.after(Seconds(0.01), [&] { ++second; });
    });
    ASSERT_TRUE(this->runUntil([&] { return second == 1; }));
    this->runPast(Seconds(0.08));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TYPED_TEST_P(MainQueueContract, TicksMissedWhileTheMainThreadWasBusyRunOnceNotOnceEach) {
    auto& queue = *this->subject;
    int ticks = 0;
    auto handle = queue.every(Seconds(0.02), [&] { ++ticks; });
    MainQueueDriver<TypeParam>::busyFor(queue, Seconds(0.25));
    EXPECT_EQ(ticks, 0);
    // Posted now, so it runs on the first turn after the busy spell, with the overdue tick.
    bool turned = false;
    queue.post([&] { turned = true; });
    ASSERT_TRUE(this->runUntil([&] { return turned && ticks > 0; }));
    EXPECT_EQ(ticks, 1) << "a dozen missed ticks piled up";
    ASSERT_TRUE(this->runUntil([&] { return ticks >= 3; })) << "the timer ticks on afterwards";
}

TYPED_TEST_P(MainQueueContract, BackgroundResultsComeBackOnTheMainThreadOnALaterTurn) {
    auto& queue = *this->subject;
    const auto mainThread = std::this_thread::get_id();
    std::optional<std::thread::id> thenThread;
    std::optional<std::string> result;
    queue.template background<std::string>([] { return std::string(100'000, 'x'); },
                                           [&](std::string text) {
                                               thenThread = std::this_thread::get_id();
                                               result = std::move(text);
                                           });
    EXPECT_FALSE(result) << "the result comes back on a later turn";
    ASSERT_TRUE(this->runUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(thenThread);
    EXPECT_EQ(*thenThread, mainThread);
    EXPECT_EQ(result->size(), 100'000u);
}

TYPED_TEST_P(MainQueueContract, HandlesAndWorkOutlivingTheQueueDoNothing) {
    bool ran = false;
    TimerHandle timer;
    TimerHandle repeating;
    {
        auto gone = MainQueueDriver<TypeParam>::make();
        timer = gone->after(Seconds(0.01), [&] { ran = true; });
        repeating = gone->every(Seconds(0.01), [&] { ran = true; });
        gone->post([&] { ran = true; });
        // The work may still run after this test is over, so it touches nothing of the test's.
        gone->template background<int>([] { return 1; }, [&](int) { ran = true; });
    }
    MainQueueDriver<TypeParam>::settle();
    timer.cancel();
    repeating = {};
    EXPECT_FALSE(timer.armed());
    EXPECT_FALSE(ran);
}

REGISTER_TYPED_TEST_SUITE_P(MainQueueContract, PostedWorkRunsOnALaterTurnInPostingOrder,
                            WorkPostedFromOtherThreadsRunsOnTheMainThreadInEachThreadsOrder,
                            DelaysOfZeroOrLessOrNotANumberRunOnALaterTurn,
                            TimersRunOnceInDueOrderAndNeverBeforeTheirDelay,
                            CancelledAndDroppedTimersNeverRun, ARepeatingTimerMayCancelItselfFromItsOwnWork,
                            ReplacingAHandleFromItsOwnWorkCancelsTheOldTimer,
                            TicksMissedWhileTheMainThreadWasBusyRunOnceNotOnceEach,
                            BackgroundResultsComeBackOnTheMainThreadOnALaterTurn,
                            HandlesAndWorkOutlivingTheQueueDoNothing);

} // namespace pelloro
