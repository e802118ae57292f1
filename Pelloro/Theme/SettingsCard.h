// A card of settings and the rule between its rows.
//
// The card stacks its content with no spacing (rows bring their own padding) on the palette's `card`
// colour, clipped to a 12-point rounded rectangle with a `hairline` border inside it.
#pragma once

#include "Platform/View/View.h"

#include <vector>

namespace pelloro {

struct SettingsCard {
    std::vector<view::View> content{};

    static constexpr double cornerRadius = 12;

    view::View body() const;
};

// A 1-point rule in `cardHairline`, as wide as offered.
struct CardDivider {
    view::View body() const;
};

} // namespace pelloro
