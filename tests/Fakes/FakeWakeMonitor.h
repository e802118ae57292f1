// A wake monitor the test wakes.
//
//   FakeWakeMonitor wake;
//   wake.wake();   // calls every subscriber, as waking from sleep would
#pragma once

#include "Platform/CallbackList.h"
#include "Platform/WakeMonitor.h"

namespace pelloro {

class FakeWakeMonitor final : public WakeMonitor {
public:
    [[nodiscard]] Subscription onWake(std::function<void()> woke) override {
        return callbacks_.add(std::move(woke));
    }

    void wake() { callbacks_.notify(); }
    std::size_t subscribers() const { return callbacks_.size(); }

private:
    CallbackList<> callbacks_;
};

} // namespace pelloro
