/*
 * Paints the activity ring on an animated canvas, turning the elapsed time of each frame into the
 * angle of the arc.
 */
#include "Pelloro/Theme/TurningRing.h"

#include "Pelloro/Theme/Easing.h"

#include <numbers>

namespace pelloro {

using namespace view;

double TurningRing::angle(double elapsed) {
    return 2 * std::numbers::pi * cycleProgress(elapsed, period);
}

void TurningRing::draw(Painter& painter, Rgba color, double size, double angle) {
    Rgba track = color;
    // Scales the colour's own opacity instead of replacing it: a colour at 0.5 gets a track at
    // 0.11.
    track.alpha *= trackOpacity;
    const Rect square{0, 0, size, size};
    painter.stroke({.kind = ShapeKind::circle, .rect = square}, track, lineWidth, false);
    // Drawn over the track; 0.28 of the circle is about 101 degrees.
    painter.stroke(
        {.kind = ShapeKind::circle, .rect = square, .trimFrom = 0, .trimTo = arc, .rotation = angle}, color,
        lineWidth, true);
}

View TurningRing::body() const {
    return reader([ring = *this](const Environment& environment) {
        // The colour is resolved when the reader runs, not on each frame, so the draw closure
        // needs only plain values.
        return canvas({.width = ring.size,
                       .height = ring.size,
                       .animates = true,
                       .draw = [rgba = ring.color.resolve(environment.colorScheme), size = ring.size](
                                   Painter& painter,
                                   double elapsed) { draw(painter, rgba, size, angle(elapsed)); }})
            .accessibilityHidden();
    });
}

} // namespace pelloro
