// One colour of the palette: an RGB value with an opacity for the light appearance and one for the
// dark appearance.
//
// `color(dark)` picks one variant as a fixed colour; `adaptive()` keeps both, so whatever draws it
// resolves it for the colour scheme it draws in, and a change of the desktop's scheme shows at once.
#pragma once

#include "Platform/View/View.h"

#include <cstdint>

namespace pelloro {

struct Shade {
    // 0xRRGGBB in the low 24 bits.
    std::uint32_t light = 0;
    std::uint32_t dark = 0;
    double lightAlpha = 1;
    double darkAlpha = 1;

    view::Rgba rgba(bool darkVariant) const;
    view::Color color(bool darkVariant) const { return view::Color::fixed(rgba(darkVariant)); }
    view::Color adaptive() const { return view::Color::adaptive(rgba(false), rgba(true)); }
    friend bool operator==(const Shade&, const Shade&) = default;
};

} // namespace pelloro
