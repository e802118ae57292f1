// The fake main queue carries every timing test of the application, so it keeps the contract of the
// real one (Support/MainQueueContract.h) and its own virtual-time ordering must be right.
#include "Fakes/FakeMainQueue.h"
#include "Support/MainQueueContract.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace pelloro {

// Tells the shared contract tests how to make this queue and pass time on it. The specialization
// has to come before the suite is instantiated below, since that is where it is first used.
template <> struct MainQueueDriver<FakeMainQueue> {
    static std::unique_ptr<FakeMainQueue> make() { return std::make_unique<FakeMainQueue>(); }
    // A virtual minute in steps of a millisecond: far more than any contract test waits.
    static bool runUntil(FakeMainQueue& queue, const std::function<bool()>& done) {
        // The condition is tested before each step, so one that already holds moves no time.
        for (int step = 0; step < 60'000 && !done(); ++step)
            queue.advance(Seconds(0.001));
        // Asked once more because the last step may have been the one that fulfilled it.
        return done();
    }
    // A stall moves the clock on without running anything, as a busy thread would.
    static void busyFor(FakeMainQueue& queue, Seconds duration) { queue.stall(duration); }
    // Without its queue, nothing of the fake can run.
    static void settle() {}
};

INSTANTIATE_TYPED_TEST_SUITE_P(FakeMainQueue, MainQueueContract, FakeMainQueue);

namespace {

class FakeMainQueueTest : public ::testing::Test {
protected:
    // Records what ran and the virtual time it ran at.
    std::function<void()> note(std::string name) {
        // The time is read when the work runs, not when note is called. std::to_string writes six
        // decimals, so 10 seconds becomes "10.000000". The closure points back to the fixture and
        // must not run after it is gone.
        return [this, name] { ran.push_back(name + "@" + std::to_string(queue.now().count())); };
    }

    FakeMainQueue queue;
    std::vector<std::string> ran;
};

TEST_F(FakeMainQueueTest, AdvanceRunsDueTimersInTimeOrderAtTheirOwnMoment) {
    // The later timer is scheduled first, so running in scheduling order would fail. The third is
    // due one second past the window of 60.
    auto late = queue.after(Seconds(30), note("late"));
    auto early = queue.after(Seconds(10), note("early"));
    auto beyond = queue.after(Seconds(61), note("beyond"));
    queue.advance(Seconds(60));
    EXPECT_EQ(ran, (std::vector<std::string>{"early@10.000000", "late@30.000000"}));
    // The clock ends at the close of the window, not at the last timer that ran.
    EXPECT_EQ(queue.now(), Seconds(60));
    queue.advance(Seconds(1));
    EXPECT_EQ(ran.back(), "beyond@61.000000");
}

TEST_F(FakeMainQueueTest, WorkScheduledByWorkRunsWhenItFallsInsideTheWindow) {
    // The handles are declared out here so that they outlive the callback that fills them.
    TimerHandle inner;
    TimerHandle tooLate;
    auto outer = queue.after(Seconds(10), [&] {
        note("outer")();
        // Delays count from the moment of the running callback, 10, not from the end of the
        // window. So this one is due at 15, inside the window of 20, and the next at 60, outside
        // it.
        inner = queue.after(Seconds(5), note("inner"));
        tooLate = queue.after(Seconds(50), note("tooLate"));
    });
    queue.advance(Seconds(20));
    EXPECT_EQ(ran, (std::vector<std::string>{"outer@10.000000", "inner@15.000000"}));
    // nextDue gives a point in virtual time, not the time left, which would be 40.
    EXPECT_EQ(queue.nextDue(), Seconds(60));
}

TEST_F(FakeMainQueueTest, TimersDueTogetherRunInSchedulingOrder) {
    // The names are out of alphabetical order so that sorting by name can't pass for scheduling
    // order.
    auto b = queue.after(Seconds(5), note("b"));
    auto a = queue.after(Seconds(5), note("a"));
    auto c = queue.after(Seconds(5), note("c"));
    queue.advance(Seconds(5));
    EXPECT_EQ(ran, (std::vector<std::string>{"b@5.000000", "a@5.000000", "c@5.000000"}));
}

TEST_F(FakeMainQueueTest, PostedWorkRunsBeforeTimersAndAfterEachPieceOfTimedWork) {
    queue.post(note("posted"));
    // Both timers are due at 1, but what the first one posts must run before the second. Posted
    // work is emptied after each timer, not once per moment.
    auto first = queue.after(Seconds(1), [&] {
        note("first")();
        queue.post(note("postedByFirst"));
    });
    auto second = queue.after(Seconds(1), note("second"));
    queue.advance(Seconds(1));
    EXPECT_EQ(ran, (std::vector<std::string>{"posted@0.000000", "first@1.000000", "postedByFirst@1.000000",
                                             "second@1.000000"}));
}

TEST_F(FakeMainQueueTest, RepeatingTimerTicksEveryIntervalUntilItCancelsItself) {
    int ticks = 0;
    // Declared before the timer is made, so that the callback can refer to the handle and cancel
    // it from inside its own tick.
    TimerHandle handle;
    handle = queue.every(Seconds(3), [&] {
        note("tick")();
        if (++ticks == 3)
            handle.cancel();
    });
    queue.advance(Seconds(100));
    EXPECT_EQ(ran, (std::vector<std::string>{"tick@3.000000", "tick@6.000000", "tick@9.000000"}));
    // A cancelled timer is removed, not just silenced.
    EXPECT_EQ(queue.timerCount(), 0u);
}

TEST_F(FakeMainQueueTest, ZeroNegativeAndNotANumberDelaysRunAtTheCurrentMoment) {
    auto zero = queue.after(Seconds(0), note("zero"));
    auto negative = queue.after(Seconds(-3), note("negative"));
    // NaN compares false with every number, so it would upset an ordering by due time if it were
    // stored as it is. It must act as a delay of zero.
    auto nan = queue.after(Seconds(std::nan("")), note("nan"));
    EXPECT_TRUE(ran.empty());
    // Even a delay of zero waits for the queue to run, and advancing by nothing is enough for
    // that.
    queue.advance(Seconds(0));
    EXPECT_EQ(ran, (std::vector<std::string>{"zero@0.000000", "negative@0.000000", "nan@0.000000"}));
}

TEST_F(FakeMainQueueTest, ZeroIntervalDoesNotSpin) {
    int ticks = 0;
    // A timer with no interval would be due again at the same moment for ever, and advance would
    // not return. The 1000 ticks in one second show that it is spaced a millisecond apart.
    auto handle = queue.every(Seconds(0), [&] { ++ticks; });
    queue.advance(Seconds(1));
    EXPECT_EQ(ticks, 1000);
}

TEST_F(FakeMainQueueTest, RunPendingRunsPostsAndWhatTheyPostWithoutMovingTime) {
    queue.post([&] {
        note("a")();
        queue.post(note("c"));
    });
    queue.post(note("b"));
    // The count includes work posted during the run: a, b, and the c that a posted, which goes
    // behind b.
    EXPECT_EQ(queue.runPending(), 3u);
    EXPECT_EQ(ran, (std::vector<std::string>{"a@0.000000", "b@0.000000", "c@0.000000"}));
    EXPECT_EQ(queue.now(), Seconds(0));
}

TEST_F(FakeMainQueueTest, RunawayPostingIsReportedInsteadOfHanging) {
    // The function captures itself by reference, so that each run posts another copy of it. The
    // variable must therefore outlive the queue's use of it.
    std::function<void()> again = [&] { queue.post(again); };
    queue.post(again);
    EXPECT_THROW(queue.runPending(), std::logic_error);
}

TEST_F(FakeMainQueueTest, BackgroundResultArrivesOnTheNextRunOrWhenReleased) {
    std::vector<int> results;
    // The first function does the work and the second receives its result on a later run of the
    // queue.
    queue.background<int>([] { return 7; }, [&](int r) { results.push_back(r); });
    EXPECT_TRUE(results.empty()) << "the result comes back as posted work";
    queue.runPending();
    EXPECT_EQ(results, std::vector<int>{7});

    // While background work is held, it isn't even started, so runPending changes nothing.
    queue.holdBackground(true);
    bool worked = false;
    queue.background<int>(
        [&] {
            worked = true;
            return 8;
        },
        [&](int r) { results.push_back(r); });
    queue.runPending();
    EXPECT_FALSE(worked);
    EXPECT_EQ(queue.backgroundCount(), 1u);
    // This runs the held work, but its result is again posted, so it takes one more runPending to
    // arrive.
    EXPECT_EQ(queue.runBackground(), 1u);
    queue.runPending();
    EXPECT_EQ(results, (std::vector<int>{7, 8}));
}

TEST_F(FakeMainQueueTest, WallClockFollowsVirtualTimeAndCanBeSet) {
    const auto start = queue.wallNow();
    EXPECT_EQ(start, FakeMainQueue::defaultStart());
    queue.advance(Seconds(90.5));
    EXPECT_EQ(queue.wallNow() - start, std::chrono::microseconds(90'500'000));
    // Moving the calendar back a day must not disturb the monotonic clock. Wall time then goes on
    // from the new point at the pace of virtual time.
    const auto moved = start - std::chrono::hours(24);
    queue.setWallNow(moved);
    EXPECT_EQ(queue.wallNow(), moved);
    EXPECT_EQ(queue.now(), Seconds(90.5)) << "the monotonic clock ignores calendar changes";
    queue.advance(Seconds(1));
    EXPECT_EQ(queue.wallNow(), moved + std::chrono::seconds(1));
}

TEST_F(FakeMainQueueTest, AStallRunsNothingAndTimersItPassedRunOnTheNextAdvance) {
    auto once = queue.after(Seconds(2), note("once"));
    auto tick = queue.every(Seconds(3), note("tick"));
    queue.stall(Seconds(10));
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(queue.now(), Seconds(10));
    // Overdue work runs at the current moment, 10, not at the time it was due. The window ends at
    // 13, so a timer that counted its interval anew from the late tick would show 13; the expected
    // 12 is the next multiple of 3.
    queue.advance(Seconds(3));
    EXPECT_EQ(ran, (std::vector<std::string>{"once@10.000000", "tick@10.000000", "tick@12.000000"}))
        << "the missed ticks at 3, 6 and 9 run once, and the timer keeps to its beat";
}

} // namespace
} // namespace pelloro
