// Idle time the test sets.
//
//   FakeIdleTime idle;
//   idle.seconds = 601;     // none: the system can't tell
#pragma once

#include "Platform/IdleTime.h"

namespace pelloro {

class FakeIdleTime final : public IdleTime {
public:
    std::optional<double> seconds;
    int asked = 0;

    std::optional<double> idleSeconds() override {
        ++asked;
        return seconds;
    }
};

} // namespace pelloro
