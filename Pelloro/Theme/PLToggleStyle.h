// The small sliding switch of the Settings screen.
//
//   toggle("Open at login", on, setOpenAtLogin, PLToggleStyle{})
//
// A 34 by 20 capsule track (`primary` when on, `trackOff` when off) with a 16-point knob at the
// trailing end when on and the leading end when off. Its label is never drawn: assistive technologies
// see a toggle with it, and the screen names the switch in the row beside it. The switch takes
// exactly 34 by 20 in the layout while its focus ring and click area reach 3 points further; it is
// drawn at 0.45 opacity and does not respond when disabled.
#pragma once

#include "Platform/View.h"

namespace pelloro {

struct Palette;

struct PLToggleStyle {
    static constexpr double width = 34;
    static constexpr double height = 20;
    static constexpr double knobInset = 2;
    static constexpr double margin = 3;
    static constexpr double disabledOpacity = 0.45;

    struct Colors {
        view::Color track;
        view::Color knob;
        friend bool operator==(const Colors&, const Colors&) = default;
    };
    static Colors colors(bool on, const Palette& palette);

    view::View operator()(const view::ToggleLook& look) const;
    operator view::ToggleStyle() const { return *this; }
};

} // namespace pelloro
