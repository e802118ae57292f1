// Timing curves of the theme's animations, as pure functions of progress from 0 to 1.
#pragma once

namespace pelloro {

// The standard ease-out curve, cubic-bezier(0, 0, 0.58, 1): fast at first, settling at the end.
double easeOut(double progress);

// Where a repeating animation of `period` seconds stands after `elapsed` seconds, from 0 up to (not
// including) 1. Negative or non-finite times count as the start.
double cycleProgress(double elapsed, double period);

} // namespace pelloro
