// Tells when the machine wakes from sleep. The self-update, the page-version updater and the device
// registration check or reconnect at once then, instead of waiting for their timers.
//
//   wake_ = wake.onWake([this] { check(Reason::wake); }); // `wake_` is a member
//
// Where the system cannot say (no system bus, no login manager) the callback simply never runs.
//
// Threading: main thread only; the callback runs on the main thread.
#pragma once

#include "Platform/Subscription.h"

#include <functional>

namespace pelloro {

class WakeMonitor {
public:
    virtual ~WakeMonitor() = default;

    [[nodiscard]] virtual Subscription onWake(std::function<void()> woke) = 0;
};

} // namespace pelloro
