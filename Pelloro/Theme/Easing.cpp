#include "Pelloro/Theme/Easing.h"

#include <algorithm>
#include <cmath>

namespace pelloro {

namespace {

// One coordinate of a cubic Bézier from (0,0) to (1,1) with control values a and b.
double bezier(double t, double a, double b) {
    const double u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

} // namespace

double TimingCurve::operator()(double progress) const {
    if (!(progress > 0))
        return 0;
    if (progress >= 1)
        return 1;
    // x(t) = progress by bisection: x is monotonic for control x values within 0 to 1, and 40 halvings
    // are far below a pixel.
    double low = 0, high = 1;
    for (int i = 0; i < 40; ++i) {
        const double mid = (low + high) / 2;
        (bezier(mid, x1, x2) < progress ? low : high) = mid;
    }
    return bezier((low + high) / 2, y1, y2);
}

double easeOut(double progress) {
    return easeOutCurve(progress);
}

double cycleProgress(double elapsed, double period) {
    if (!(elapsed > 0) || !std::isfinite(elapsed) || !(period > 0))
        return 0;
    const double progress = std::fmod(elapsed, period) / period;
    return std::clamp(progress, 0.0, std::nextafter(1.0, 0.0));
}

} // namespace pelloro
