// A dot in a given colour with a ring that pulses out from it while something is live.
//
// An 8-point dot inside an 18-point ring. While `active` (and reduce-motion is off when the dot comes
// on screen) the ring grows from 0.45 to full size and fades from 0.5 to nothing every 1.4 seconds,
// easing out, without end; active but still, the ring stays just around the dot at half opacity;
// inactive, only the dot shows. Hidden from assistive technologies.
#pragma once

#include "Platform/View/View.h"

namespace pelloro {

struct LiveDot {
    view::Color color{};
    bool active = true;

    static constexpr double size = 18;
    static constexpr double dotSize = 8;
    static constexpr double ringWidth = 2;
    static constexpr double period = 1.4;
    static constexpr double restingScale = 0.45;
    static constexpr double restingOpacity = 0.5;

    struct Ring {
        double scale;
        double opacity;
        friend bool operator==(const Ring&, const Ring&) = default;
    };
    // The ring `elapsed` seconds after the dot came on screen.
    static Ring ring(double elapsed, bool active, bool pulsing);
    // Draws the dot into a `size` by `size` square.
    static void draw(view::Painter& painter, view::Rgba color, Ring ring);

    view::View body() const;
};

} // namespace pelloro
