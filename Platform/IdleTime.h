// How long the user has left the keyboard and pointer alone. The self-update installs a new version
// by itself only after ten minutes without input.
//
//   if (idle.idleSeconds().value_or(0) >= 600) ...
//
// Where the system cannot say (no display, no screen-saver extension) it answers none, and callers
// take that as "the user is here": an unattended install must never start under someone's hands.
//
// Threading: main thread only.
#pragma once

#include <optional>

namespace pelloro {

class IdleTime {
public:
    virtual ~IdleTime() = default;

    // Seconds since the last input, or none when it cannot be read.
    virtual std::optional<double> idleSeconds() = 0;
};

} // namespace pelloro
