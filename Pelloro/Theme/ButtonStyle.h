// The filled button every screen uses, in two kinds and three sizes.
//
//   button(text("Try Again"), tryAgain, ButtonStyle{ButtonStyle::Kind::primary, ButtonStyle::Size::regular})
//
// The label is one line at its full width in medium weight, padded left and right, on a rounded
// rectangle of the kind's fill with a faint shadow; a secondary button also has a hairline border.
// While pressed the palette's `hover` tint covers the whole face; a focus ring sits 3 points outside.
// A disabled button (the environment's `isEnabled`) is drawn at 0.45 opacity, ring and shadow too.
// Colours come from the environment's palette.
#pragma once

#include "Platform/View/View.h"

namespace pelloro {

struct Palette;

struct ButtonStyle {
    enum class Kind { primary, secondary };
    enum class Size { small, regular, large };

    struct Metrics {
        double height;
        double horizontalPadding;
        double fontSize;
        double cornerRadius;
        friend bool operator==(const Metrics&, const Metrics&) = default;
    };
    struct Colors {
        view::Color fill;
        view::Color label;
        view::Shadow shadow;
        // Absent: no border.
        std::optional<view::Color> border;
        friend bool operator==(const Colors&, const Colors&) = default;
    };

    static constexpr double disabledOpacity = 0.45;
    static constexpr double focusOutset = 3;

    Kind kind = Kind::primary;
    Size size = Size::regular;

    static Metrics metrics(Size size);
    static Colors colors(Kind kind, const Palette& palette);

    view::View operator()(const view::ButtonLook& look) const;
    operator view::ButtonStyle() const { return *this; }
};

} // namespace pelloro
