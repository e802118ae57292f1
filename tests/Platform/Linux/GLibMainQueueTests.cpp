#include "Platform/Linux/GLibMainQueue.h"

#include <atomic>
#include <cmath>
#include <glib.h>
#include <gtest/gtest.h>
#include <limits>
#include <mutex>
#include <thread>
#include <time.h>
#include <vector>

namespace pelloro {
namespace {

// Runs the default main loop until `done` holds or a generous bound passes; answers `done()`. The
// bound only keeps a broken test from hanging, it is not a timing assertion.
bool runLoopUntil(const std::function<bool()>& done, guint boundSeconds = 20) {
    if (done())
        return true;
    struct Wait {
        GMainLoop* loop;
        const std::function<bool()>* done;
    } wait{g_main_loop_new(nullptr, FALSE), &done};
    const guint poll = g_timeout_add(
        2,
        [](gpointer data) -> gboolean {
            auto* w = static_cast<Wait*>(data);
            if ((*w->done)())
                g_main_loop_quit(w->loop);
            return G_SOURCE_CONTINUE;
        },
        &wait);
    const guint guard = g_timeout_add_seconds(
        boundSeconds,
        [](gpointer data) -> gboolean {
            g_main_loop_quit(static_cast<Wait*>(data)->loop);
            return G_SOURCE_CONTINUE;
        },
        &wait);
    g_main_loop_run(wait.loop);
    g_source_remove(poll);
    g_source_remove(guard);
    g_main_loop_unref(wait.loop);
    return done();
}

// Lets the loop turn until a marker timer of the queue has fired, so that whatever was due earlier
// had its chance to run.
void runPast(MainQueue& queue, Seconds delay) {
    bool marker = false;
    auto handle = queue.after(delay, [&] { marker = true; });
    ASSERT_TRUE(runLoopUntil([&] { return marker; }));
}

Seconds bootTime() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return Seconds(static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9);
}

TEST(GLibMainQueue, PostedWorkRunsInOrderAndWorkPostedByWorkRunsAfterIt) {
    GLibMainQueue queue;
    std::vector<std::string> order;
    queue.post([&] {
        order.push_back("a");
        queue.post([&] { order.push_back("c"); });
    });
    queue.post([&] { order.push_back("b"); });
    EXPECT_TRUE(order.empty()) << "post never runs work at once";
    ASSERT_TRUE(runLoopUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(GLibMainQueue, PostsFromOtherThreadsArriveOnTheMainThreadInEachThreadsOrder) {
    GLibMainQueue queue;
    const auto mainThread = std::this_thread::get_id();
    constexpr int threads = 4;
    constexpr int perThread = 500;
    std::vector<std::vector<int>> seen(threads);
    std::atomic<int> offMain = 0;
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
    for (auto& p : posters)
        p.join();
    ASSERT_TRUE(runLoopUntil([&] {
        std::size_t total = 0;
        for (auto& s : seen)
            total += s.size();
        return total == threads * perThread;
    }));
    EXPECT_EQ(offMain, 0);
    for (int t = 0; t < threads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(perThread));
        for (int i = 0; i < perThread; ++i)
            ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
}

TEST(GLibMainQueue, TimersFireOnceInDueOrderAfterTheirDelayOnTheBootClock) {
    GLibMainQueue queue;
    std::vector<std::pair<std::string, Seconds>> fired;
    const auto start = queue.now();
    auto late = queue.after(Seconds(0.12), [&] { fired.emplace_back("late", queue.now()); });
    auto early = queue.after(Seconds(0.03), [&] { fired.emplace_back("early", queue.now()); });
    ASSERT_TRUE(runLoopUntil([&] { return fired.size() == 2; }));
    runPast(queue, Seconds(0.05));
    ASSERT_EQ(fired.size(), 2u) << "a one-shot timer fires once";
    EXPECT_EQ(fired[0].first, "early");
    EXPECT_EQ(fired[1].first, "late");
    EXPECT_GE(fired[0].second - start, Seconds(0.03));
    EXPECT_GE(fired[1].second - start, Seconds(0.12));
    EXPECT_TRUE(late.armed()) << "a fired one-shot still counts as armed until cancelled";
}

TEST(GLibMainQueue, DelaysOfZeroOrLessOrNotANumberRunOnALaterTurn) {
    GLibMainQueue queue;
    int fired = 0;
    std::vector<TimerHandle> handles;
    for (double delay : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN()})
        handles.push_back(queue.after(Seconds(delay), [&] { ++fired; }));
    EXPECT_EQ(fired, 0);
    ASSERT_TRUE(runLoopUntil([&] { return fired == 3; }));
}

TEST(GLibMainQueue, CancelledTimerNeverFires) {
    GLibMainQueue queue;
    bool fired = false;
    auto handle = queue.after(Seconds(0.01), [&] { fired = true; });
    handle.cancel();
    EXPECT_FALSE(handle.armed());
    {
        auto dropped = queue.after(Seconds(0.01), [&] { fired = true; });
    }
    runPast(queue, Seconds(0.08));
    EXPECT_FALSE(fired);
}

TEST(GLibMainQueue, RepeatingTimerKeepsFiringUntilItCancelsItselfFromItsOwnCallback) {
    GLibMainQueue queue;
    int ticks = 0;
    TimerHandle handle;
    handle = queue.every(Seconds(0.01), [&] {
        if (++ticks == 3)
            handle.cancel();
    });
    ASSERT_TRUE(runLoopUntil([&] { return ticks == 3; }));
    runPast(queue, Seconds(0.08));
    EXPECT_EQ(ticks, 3);
}

TEST(GLibMainQueue, ReplacingAHandleFromItsOwnCallbackCancelsTheOldTimer) {
    GLibMainQueue queue;
    int first = 0;
    int second = 0;
    TimerHandle handle;
    handle = queue.every(Seconds(0.01), [&] {
        ++first;
        handle = queue.after(Seconds(0.01), [&] { ++second; });
    });
    ASSERT_TRUE(runLoopUntil([&] { return second == 1; }));
    runPast(queue, Seconds(0.08));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST(GLibMainQueue, HandlesAndResultsOutlivingTheQueueDoNothing) {
    bool fired = false;
    bool delivered = false;
    std::atomic<bool> release = false;
    std::atomic<bool> finished = false;
    TimerHandle timer;
    {
        GLibMainQueue queue;
        timer = queue.after(Seconds(0.01), [&] { fired = true; });
        queue.post([&] { fired = true; });
        queue.background<int>(
            [&] {
                while (!release)
                    std::this_thread::yield();
                finished = true;
                return 1;
            },
            [&](int) { delivered = true; });
    }
    release = true;
    GLibMainQueue other;
    ASSERT_TRUE(runLoopUntil([&] { return finished.load(); }));
    runPast(other, Seconds(0.08));
    timer.cancel();
    EXPECT_FALSE(fired);
    EXPECT_FALSE(delivered);
}

TEST(GLibMainQueue, DestroyingTheQueueFromPostedWorkDropsTheRestOfTheTurn) {
    auto queue = std::make_unique<GLibMainQueue>();
    bool later = false;
    bool destroyed = false;
    queue->post([&] {
        queue.reset();
        destroyed = true;
    });
    queue->post([&] { later = true; });
    ASSERT_TRUE(runLoopUntil([&] { return destroyed; }));
    GLibMainQueue other;
    runPast(other, Seconds(0.03));
    EXPECT_FALSE(later);
}

TEST(GLibMainQueue, BackgroundWorkRunsOffTheMainThreadAndItsResultComesBackOnIt) {
    GLibMainQueue queue;
    const auto mainThread = std::this_thread::get_id();
    std::thread::id workThread;
    std::thread::id thenThread;
    std::optional<std::string> result;
    queue.background<std::string>(
        [&] {
            workThread = std::this_thread::get_id();
            return std::string(100'000, 'x');
        },
        [&](std::string text) {
            thenThread = std::this_thread::get_id();
            result = std::move(text);
        });
    ASSERT_TRUE(runLoopUntil([&] { return result.has_value(); }));
    EXPECT_NE(workThread, mainThread);
    EXPECT_EQ(thenThread, mainThread);
    EXPECT_EQ(result->size(), 100'000u);
}

TEST(GLibMainQueue, ClocksReadTheBootClockAndTheCalendar) {
    GLibMainQueue queue;
    const auto bootBefore = bootTime();
    const auto wallBefore = std::chrono::system_clock::now();
    const auto now = queue.now();
    const auto wall = queue.wallNow();
    const auto bootAfter = bootTime();
    const auto wallAfter = std::chrono::system_clock::now();
    EXPECT_LE(bootBefore, now);
    EXPECT_LE(now, bootAfter);
    EXPECT_LE(std::chrono::floor<std::chrono::microseconds>(wallBefore), wall);
    EXPECT_LE(wall, wallAfter);
}

} // namespace
} // namespace pelloro
