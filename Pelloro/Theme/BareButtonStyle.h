// A button that draws nothing but its label, dimmed to 0.75 while pressed: for controls that draw
// their own face (the strip's buttons, the switch, the recorder's clear button). No padding, ring
// or disabled dimming of its own.
#pragma once

#include "Platform/View/View.h"

namespace pelloro {

struct BareButtonStyle {
    static constexpr double pressedOpacity = 0.75;

    view::View operator()(const view::ButtonLook& look) const {
        return look.label.opacity(look.pressed ? pressedOpacity : 1);
    }
    operator view::ButtonStyle() const { return *this; }
};

} // namespace pelloro
