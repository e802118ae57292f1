// The clock the main queue's `now` reads (CLOCK_BOOTTIME, counting while the machine sleeps), for the
// instant of a key press that its timers are compared with.
#pragma once

#include "Platform/MainQueue.h"

#include <ctime>

namespace pelloro {

inline Seconds bootClockNow() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return Seconds(static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9);
}

} // namespace pelloro
