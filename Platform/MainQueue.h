// The one way app code schedules work on the main thread.
//
// Every controller, the model and every view live on the main thread with no locks. Work is posted,
// delayed or repeated here; slow work runs in the background and its result comes back here.
//
// The rule for what a closure may hold: capture `this` only when the handle that holds the closure (a
// `TimerHandle`, a `Subscription`, a connection in the Linux layer) is a member of the object, so the
// closure dies with it. Every other closure (posted work, background results, callbacks handed to
// another object) holds the object weakly, through Platform/WeakPtr.h: a `WeakPtrFactory` as the last
// member, and `bindWeak` or `weakly`, which do nothing once the object is gone.
//
//   timer_ = queue.after(Seconds(60), [this] { check(); }); // `timer_` is a member
//   queue.post(bindWeak(weak_.get(), &Poller::refresh));
//   queue.background<int>([] { return slowHash(); },
//                         weakly(weak_.get(), [](Poller& self, int hash) { self.use(hash); }));
//
// Threading: all members but `post` must be called on the main thread, and a `TimerHandle` must be
// cancelled or destroyed there; `post` may be called from any thread. Cancelling a timer from inside
// its own callback is fine, and a handle may outlive its queue. Tests use a fake with virtual time
// (tests/Fakes/FakeMainQueue.h).
#pragma once

#include "PelloroCore/InternetDate.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace pelloro {

using Seconds = std::chrono::duration<double>;

// Cancels its timer when destroyed or when `cancel` is called; move-only.
class TimerHandle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    TimerHandle(TimerHandle&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    TimerHandle& operator=(TimerHandle&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    TimerHandle(const TimerHandle&) = delete;
    TimerHandle& operator=(const TimerHandle&) = delete;
    ~TimerHandle() { cancel(); }

    void cancel() {
        if (auto c = std::exchange(cancel_, nullptr))
            c();
    }
    // True until cancelled; a fired one-shot timer still counts as armed here.
    bool armed() const { return cancel_ != nullptr; }

private:
    std::function<void()> cancel_;
};

class MainQueue {
public:
    virtual ~MainQueue() = default;

    // Runs `work` on a later turn of the main loop, in posting order. Safe from any thread.
    virtual void post(std::function<void()> work) = 0;
    // Runs `work` once after `delay` on the `now()` clock, so time asleep counts; cancelled by the
    // handle. A delay of zero or less (or not a number) runs on the next turn.
    [[nodiscard]] virtual TimerHandle after(Seconds delay, std::function<void()> work) = 0;
    // Runs `work` every `interval` until the handle goes. Ticks missed while busy or asleep are run
    // once, not once each. Intervals under a millisecond count as a millisecond.
    [[nodiscard]] virtual TimerHandle every(Seconds interval, std::function<void()> work) = 0;
    // A monotonic clock that keeps counting through system sleep. Only differences mean anything.
    virtual Seconds now() const = 0;
    // The calendar time.
    virtual Date wallNow() const = 0;

    // Runs `work` on a worker thread, then `then` with its result on the main thread. `work` must not
    // throw: a failure is part of its result. `then` is dropped, never run, when the queue is gone by
    // the time `work` returns.
    template <class Result> void background(std::function<Result()> work, std::function<void(Result)> then) {
        auto slot = std::make_shared<std::optional<Result>>();
        runInBackground([slot, work = std::move(work)] { slot->emplace(work()); },
                        [slot, then = std::move(then)] {
                            if (*slot)
                                then(std::move(**slot));
                        });
    }

protected:
    // `work` on a worker thread; `done` on the main thread after it returns.
    virtual void runInBackground(std::function<void()> work, std::function<void()> done) = 0;
};

} // namespace pelloro
