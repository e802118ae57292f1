// The real main queue keeps the contract of every main queue (Support/MainQueueContract.h) on GLib's
// default main context; what is its own is tested here: its boot clock, its worker threads, and what
// its destruction drops.
#include "Platform/Linux/GLibMainQueue.h"
#include "Support/MainLoop.h"
#include "Support/MainQueueContract.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <time.h>
#include <vector>

namespace pelloro {

template <> struct MainQueueDriver<GLibMainQueue> {
    static std::unique_ptr<GLibMainQueue> make() { return std::make_unique<GLibMainQueue>(); }
    static bool runUntil(GLibMainQueue&, const std::function<bool()>& done) {
        return pelloro::runUntil(done);
    }
    // Busy work on the main thread: the loop does not turn until the boot clock has moved on.
    static void busyFor(GLibMainQueue& queue, Seconds duration) {
        const auto until = queue.now() + duration;
        while (queue.now() < until) {
        }
    }
    // Turns the loop until a marker of another queue has run, so whatever a gone queue left behind
    // had its chance to run.
    static void settle() {
        GLibMainQueue other;
        bool marker = false;
        auto handle = other.after(Seconds(0.08), [&] { marker = true; });
        pelloro::runUntil([&] { return marker; });
    }
};

INSTANTIATE_TYPED_TEST_SUITE_P(GLibMainQueue, MainQueueContract, GLibMainQueue);

namespace {

Seconds bootTime() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return Seconds(static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9);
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
                // Nothing posted reaches the loop any more; this wakes it to see `finished`.
                g_main_context_wakeup(nullptr);
                return 1;
            },
            [&](int) { delivered = true; });
    }
    release = true;
    ASSERT_TRUE(runUntil([&] { return finished.load(); }));
    MainQueueDriver<GLibMainQueue>::settle();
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
    ASSERT_TRUE(runUntil([&] { return destroyed; }));
    MainQueueDriver<GLibMainQueue>::settle();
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
    ASSERT_TRUE(runUntil([&] { return result.has_value(); }));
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
