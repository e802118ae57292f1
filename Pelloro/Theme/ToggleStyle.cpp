/*
 * Draws the switch and slides it between 0 (off) and 1 (on). The call operator hands `transition`
 * two closures: `position` turns the elapsed time into a place between the ends, then `frame` and
 * `draw` turn that place into geometry and colours. The resulting face becomes the content of a
 * bare button that calls `look.flip`.
 */
#include "Pelloro/Theme/ToggleStyle.h"

#include "Pelloro/Theme/BareButtonStyle.h"
#include "Pelloro/Theme/Easing.h"
#include "Pelloro/Theme/FocusRing.h"
#include "Pelloro/Theme/Palette.h"

#include <algorithm>

namespace pelloro {

// The view layer has a ToggleStyle of its own, so its names come in one by one.
using view::button;
using view::Color;
using view::ColorScheme;
using view::drawShape;
using view::Painter;
using view::Rgba;
using view::Shadow;
using view::ShapeKind;
using view::ToggleLook;
using view::transition;
using view::View;

ToggleStyle::Colors ToggleStyle::colors(bool on, const Palette& palette) {
    return on ? Colors{palette.primary, palette.knobOn} : Colors{palette.trackOff, palette.knobOff};
}

double ToggleStyle::position(double from, bool on, double elapsed, bool reduceMotion) {
    const double target = on ? 1 : 0;
    // After 0.075 seconds the progress is 0.5; from 0.15 seconds on it is at least 1 and the exact
    // target is returned.
    const double progress = elapsed / duration;
    // Also the answer for a time that is not a number: a switch never stays stuck half-way.
    if (reduceMotion || !(progress < 1))
        return target;
    // A start outside 0 to 1, or one that is not a number, fails this test and gives way to the
    // opposite end: turning on then starts from 0.
    const double start = from >= 0 && from <= 1 ? from : 1 - target;
    return start + (target - start) * easeOut(progress);
}

ToggleStyle::Frame ToggleStyle::frame(double position, const Palette& palette, ColorScheme scheme) {
    const double at = std::clamp(position, 0.0, 1.0);
    // Adaptive colours have to be resolved for the scheme before they can be mixed as plain RGBA
    // values.
    const auto off = colors(false, palette), on = colors(true, palette);
    // The knob is 20 - 2 * 2 = 16 across and travels 34 - 20 = 14 points, so its left edge goes
    // from 2 to 16 and leaves 2 points free at the far end.
    const double knob = height - 2 * knobInset;
    return {{knobInset + (width - height) * at, knobInset, knob, knob},
            Rgba::mix(off.track.resolve(scheme), on.track.resolve(scheme), at),
            Rgba::mix(off.knob.resolve(scheme), on.knob.resolve(scheme), at)};
}

void ToggleStyle::draw(Painter& painter, const Frame& frame) {
    drawShape(painter, {.kind = ShapeKind::capsule, .fill = Color::fixed(frame.track)},
              {0, 0, width, height});
    // Painted after the track, so that the knob and its shadow lie on top.
    drawShape(painter,
              {.kind = ShapeKind::circle,
               .fill = Color::fixed(frame.knobColor),
               .shadow = Shadow{Color::black(0.22), 1, 0, 1}},
              frame.knob);
}

View ToggleStyle::operator()(const ToggleLook& look) const {
    const auto p = palette(look.environment);
    const auto scheme = look.environment.colorScheme;
    const bool on = look.on;
    const bool reduceMotion = look.environment.reduceMotion;
    // Named by its label, so the next tree's switch slides on from where this one stands.
    View face = transition({.id = "switch " + look.label,
                            .target = on ? 1.0 : 0.0,
                            .width = width,
                            .height = height,
                            .position =
                                [on, reduceMotion](double from, double elapsed) {
                                    return position(from, on, elapsed, reduceMotion);
                                },
                            .draw = [p, scheme](Painter& painter,
                                                double at) { draw(painter, frame(at, p, scheme)); }})
                    .padding(margin)
                    .overlay(FocusRing{ShapeKind::roundedRectangle, 13, 0});
    // The inner padding grows the face to 40 by 26 for the click area and the ring; the negative
    // padding outside the button brings the layout back to 34 by 20.
    return button(face, look.flip, BareButtonStyle{})
        .padding(-margin)
        .opacity(look.environment.isEnabled ? 1 : disabledOpacity);
}

} // namespace pelloro
