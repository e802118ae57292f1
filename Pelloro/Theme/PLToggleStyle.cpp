/*
 * Draws the switch as a track with a knob and makes it clickable by wrapping it in a bare button
 * that calls the look's `flip`.
 */
#include "Pelloro/Theme/PLToggleStyle.h"

#include "Pelloro/Theme/BareButtonStyle.h"
#include "Pelloro/Theme/FocusRing.h"
#include "Pelloro/Theme/Palette.h"

namespace pelloro {

using namespace view;

PLToggleStyle::Colors PLToggleStyle::colors(bool on, const Palette& palette) {
    return on ? Colors{palette.primary, palette.knobOn} : Colors{palette.trackOff, palette.knobOff};
}

View PLToggleStyle::operator()(const ToggleLook& look) const {
    const auto c = colors(look.on, palette(look.environment));
    // 20 less 2 on both sides gives 16; with its padding the knob fills the track's height.
    const double knob = height - 2 * knobInset;
    View track = shape({.kind = ShapeKind::capsule, .fill = c.track});
    View knobView =
        shape({.kind = ShapeKind::circle, .fill = c.knob, .shadow = Shadow{Color::black(0.22), 1, 0, 1}})
            .frame(knob, knob)
            .padding(knobInset);
    // The margin makes the face 40 by 26, so a ring radius of 13 is half the height and the ring's
    // ends are round.
    View face = zstack({track, knobView}, look.on ? Alignment::trailing() : Alignment::leading())
                    .frame(width, height)
                    .padding(margin)
                    .overlay(FocusRing{ShapeKind::roundedRectangle, 13, 0});
    // The negative padding takes the margin back out of the layout, outside the button, so the
    // click area keeps it.
    return button(face, look.flip, BareButtonStyle{})
        .padding(-margin)
        .opacity(look.environment.isEnabled ? 1 : disabledOpacity);
}

} // namespace pelloro
