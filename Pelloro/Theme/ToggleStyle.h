// The small sliding switch of the Settings screen.
//
//   toggle("Open at login", on, setOpenAtLogin, ToggleStyle{})
//
// A 34 by 20 capsule track (`primary` when on, `trackOff` when off) with a 16-point knob at the
// trailing end when on and the leading end when off. A change of state slides the knob and
// cross-fades the colours over 0.15 seconds, easing out; with reduce-motion on it changes at once.
// Its label is never drawn: assistive technologies see a toggle with it, and the screen names the
// switch in the row beside it. The switch takes exactly 34 by 20 in the layout while its focus ring
// and click area reach 3 points further; it is drawn at 0.45 opacity and does not respond when
// disabled.
#pragma once

#include "Platform/View/View.h"

namespace pelloro {

struct Palette;

struct ToggleStyle {
    static constexpr double width = 34;
    static constexpr double height = 20;
    static constexpr double knobInset = 2;
    static constexpr double margin = 3;
    static constexpr double disabledOpacity = 0.45;
    static constexpr double duration = 0.15;

    struct Colors {
        view::Color track;
        view::Color knob;
        friend bool operator==(const Colors&, const Colors&) = default;
    };
    static Colors colors(bool on, const Palette& palette);

    // Where the switch stands, from 0 (off) to 1 (on), `elapsed` seconds after it set out from `from`
    // towards `on`: easing out over `duration` and exactly there from then on; there at once when
    // motion is reduced.
    static double position(double from, bool on, double elapsed, bool reduceMotion);

    // The switch drawn at `position`: the knob slid that far along the track, the colours that far
    // from off to on.
    struct Frame {
        view::Rect knob;
        view::Rgba track;
        view::Rgba knobColor;
        friend bool operator==(const Frame&, const Frame&) = default;
    };
    static Frame frame(double position, const Palette& palette, view::ColorScheme scheme);
    // Paints `frame` into a `width` by `height` rectangle at the origin.
    static void draw(view::Painter& painter, const Frame& frame);

    view::View operator()(const view::ToggleLook& look) const;
    operator view::ToggleStyle() const { return *this; }
};

} // namespace pelloro
