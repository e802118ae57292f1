// A main queue with virtual time for tests: nothing runs until the test says so, so a six-hour timer is
// tested in microseconds and no test sleeps.
//
//   FakeMainQueue queue;
//   auto timer = queue.after(Seconds(60), [&] { fired = true; });
//   queue.advance(Seconds(59));   // not yet
//   queue.advance(Seconds(1));    // fires, with now() at exactly 60 s
//
// `advance` moves the clock forward and runs, in time order, every timer that falls due in the window,
// including timers scheduled by the work it runs; ties run in scheduling order. Posted work runs
// before the first timer and after each piece of timed work, as a real main loop would run it on the
// next turn. `runPending` runs posted work without moving the clock.
//
// Background work runs at once on the calling thread and its result is posted, so `runPending` delivers
// it; with `holdBackground(true)` the work waits until `runBackground`.
//
// `stall` stands for a main thread that is busy (or a machine asleep): the clocks move on and nothing
// runs; a repeating timer that missed ticks meanwhile runs once on the next `advance`, not once each.
//
// Threading: `post` may be called from any thread, as the real queue allows; everything else, and all
// the work, runs on the test's thread.
#pragma once

#include "Platform/MainQueue.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace pelloro {

class FakeMainQueue final : public MainQueue {
public:
    // The calendar time that virtual time zero stands for, unless a test picks another.
    static Date defaultStart();

    explicit FakeMainQueue(Date wallStart = defaultStart());
    ~FakeMainQueue() override;

    void post(std::function<void()> work) override;
    [[nodiscard]] TimerHandle after(Seconds delay, std::function<void()> work) override;
    [[nodiscard]] TimerHandle every(Seconds interval, std::function<void()> work) override;
    Seconds now() const override;
    Date wallNow() const override;

    // Moves virtual time forward by `by`, running what falls due (see above). A negative or NaN
    // amount counts as zero.
    void advance(Seconds by);
    // Runs posted work, including work that it posts, until none is left. Returns how many ran.
    std::size_t runPending();
    // Moves virtual time forward by `by` without running anything (see above).
    void stall(Seconds by);
    // Sets the calendar clock, as when the user changes it; the monotonic clock is unaffected.
    void setWallNow(Date date);

    void holdBackground(bool hold) { holdBackground_ = hold; }
    // Runs held background work in the order it was started and posts the results. Returns how many.
    std::size_t runBackground();

    std::size_t postedCount() const;
    std::size_t timerCount() const { return state_->timers.size(); }
    std::size_t backgroundCount() const { return held_.size(); }
    // When the earliest armed timer is due, on the `now()` clock.
    std::optional<Seconds> nextDue() const;

protected:
    void runInBackground(std::function<void()> work, std::function<void()> done) override;

private:
    struct Timer {
        Seconds due;
        Seconds first;
        std::uint64_t ticks;
        Seconds interval; // zero for a one-shot
        std::function<void()> work;
    };
    struct State {
        // Guards `posted` only: the one thing other threads touch.
        std::mutex mutex;
        std::deque<std::function<void()>> posted;
        // Keyed by (due, scheduling sequence): the first entry is the next to run.
        std::map<std::pair<Seconds, std::uint64_t>, std::shared_ptr<Timer>> timers;
        std::uint64_t nextSequence = 0;
    };

    TimerHandle schedule(Seconds delay, Seconds interval, std::function<void()> work);

    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::deque<std::pair<std::function<void()>, std::function<void()>>> held_;
    Seconds now_{0};
    Seconds wallOffset_{0};
    Date wallStart_;
    bool holdBackground_ = false;
};

} // namespace pelloro
