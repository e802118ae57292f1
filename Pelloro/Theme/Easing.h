// Timing curves of the theme's animations, as pure functions of progress from 0 to 1.
#pragma once

namespace pelloro {

// A cubic Bézier timing curve from (0, 0) to (1, 1) through the control points (x1, y1) and (x2, y2),
// as CSS writes them: `cubic-bezier(x1, y1, x2, y2)`. Progress outside 0 to 1 (or not a number) counts
// as the nearer end.
struct TimingCurve {
    double x1 = 0;
    double y1 = 0;
    double x2 = 1;
    double y2 = 1;

    double operator()(double progress) const;
};

// The standard curves: ease-out, cubic-bezier(0, 0, 0.58, 1), fast at first and settling at the end;
// ease-in, cubic-bezier(0.42, 0, 1, 1), slow at first.
inline constexpr TimingCurve easeOutCurve{0, 0, 0.58, 1};
inline constexpr TimingCurve easeInCurve{0.42, 0, 1, 1};

double easeOut(double progress);

// Where a repeating animation of `period` seconds stands after `elapsed` seconds, from 0 up to (not
// including) 1. Negative or non-finite times count as the start.
double cycleProgress(double elapsed, double period);

} // namespace pelloro
