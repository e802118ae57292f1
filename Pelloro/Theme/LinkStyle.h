// A text link: 12-point medium text in the palette's `text`, underlined in `secondaryEdge`, dimmed
// to 0.7 while pressed (its focus ring is not). Links are never dimmed when disabled.
#pragma once

#include "Platform/View/View.h"

namespace pelloro {

struct LinkStyle {
    static constexpr double pressedOpacity = 0.7;
    static constexpr double fontSize = 12;

    view::View operator()(const view::ButtonLook& look) const;
    operator view::ButtonStyle() const { return *this; }
};

} // namespace pelloro
