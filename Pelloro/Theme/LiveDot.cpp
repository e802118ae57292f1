/*
 * Draws the dot and its ring on a canvas, with `ring` working out scale and opacity from the
 * elapsed time and `draw` painting them. Both are static and keep no state, so a frame depends
 * only on the time and the values captured when the view was built.
 */
#include "Pelloro/Theme/LiveDot.h"

#include "Pelloro/Theme/Easing.h"

namespace pelloro {

using namespace view;

LiveDot::Ring LiveDot::ring(double elapsed, bool active, bool pulsing) {
    if (!active)
        return {restingScale, 0};
    if (!pulsing)
        return {restingScale, restingOpacity};
    const double eased = easeOut(cycleProgress(elapsed, period));
    // Scale and opacity share one eased value: at 0.5 the scale is 0.45 + 0.55 * 0.5 = 0.725 and
    // the opacity 0.25.
    return {restingScale + (1 - restingScale) * eased, restingOpacity * (1 - eased)};
}

void LiveDot::draw(Painter& painter, Rgba color, Ring ring) {
    const double ringSize = size * ring.scale;
    // Keeps the ring centred while it grows: at scale 0.45 it is 8.1 across and starts at 4.95, at
    // full scale it starts at 0.
    const double ringOrigin = (size - ringSize) / 2;
    if (ring.opacity > 0) {
        Rgba faded = color;
        faded.alpha *= ring.opacity;
        // Scaling the ring scales its line too.
        painter.stroke({.kind = ShapeKind::circle, .rect = {ringOrigin, ringOrigin, ringSize, ringSize}},
                       faded, ringWidth * ring.scale, false);
    }
    const double dotOrigin = (size - dotSize) / 2;
    painter.fill({.kind = ShapeKind::circle, .rect = {dotOrigin, dotOrigin, dotSize, dotSize}}, color);
}

View LiveDot::body() const {
    return reader([dot = *this](const Environment& environment) {
        const auto rgba = dot.color.resolve(environment.colorScheme);
        // Whether it pulses is settled when it is built, like the moment it comes on screen.
        const bool pulsing = dot.active && !environment.reduceMotion;
        return canvas({.width = size,
                       .height = size,
                       .animates = pulsing,
                       .draw =
                           [rgba, active = dot.active, pulsing](Painter& painter, double elapsed) {
                               draw(painter, rgba, ring(elapsed, active, pulsing));
                           }})
            .accessibilityHidden();
    });
}

} // namespace pelloro
