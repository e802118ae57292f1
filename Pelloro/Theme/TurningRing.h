// The activity mark: a faint full circle with a solid arc over 0.28 of it that turns clockwise once
// every 0.9 seconds, without end (reduce-motion does not stop it). Hidden from assistive technologies.
#pragma once

#include "Platform/View/View.h"

namespace pelloro {

struct TurningRing {
    view::Color color{};
    double size = 14;

    static constexpr double lineWidth = 2;
    static constexpr double period = 0.9;
    static constexpr double arc = 0.28;
    static constexpr double trackOpacity = 0.22;

    // The arc's turn `elapsed` seconds after the ring came on screen, in radians, 0 up to 2π.
    static double angle(double elapsed);
    static void draw(view::Painter& painter, view::Rgba color, double size, double angle);

    view::View body() const;
};

} // namespace pelloro
