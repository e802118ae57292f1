// A main queue whose timers run `factor` times sooner than they ask, on top of a real one: for tests
// that drive real sockets and buses (which cannot run on virtual time) through the app's minute-long
// waits (back-off, keep-alive watchdogs, renewals) in a few seconds. The monotonic clock runs fast to
// match; the calendar clock stays real, since the service on the other end stamps what it sends with
// it.
//
//   GLibMainQueue real;
//   FastForwardQueue queue(real, 20);   // a 2 s back-off waits 100 ms
#pragma once

#include "Platform/MainQueue.h"

namespace pelloro {

class FastForwardQueue final : public MainQueue {
public:
    FastForwardQueue(MainQueue& real, double factor) : real_(real), factor_(factor) {}

    void post(std::function<void()> work) override { real_.post(std::move(work)); }
    [[nodiscard]] TimerHandle after(Seconds delay, std::function<void()> work) override {
        return real_.after(delay / factor_, std::move(work));
    }
    [[nodiscard]] TimerHandle every(Seconds interval, std::function<void()> work) override {
        return real_.every(interval / factor_, std::move(work));
    }
    Seconds now() const override { return real_.now() * factor_; }
    Date wallNow() const override { return real_.wallNow(); }

    double factor() const { return factor_; }

protected:
    void runInBackground(std::function<void()> work, std::function<void()> done) override {
        real_.background<bool>(
            [work = std::move(work)] {
                work();
                return true;
            },
            [done = std::move(done)](bool) { done(); });
    }

private:
    MainQueue& real_;
    double factor_;
};

} // namespace pelloro
