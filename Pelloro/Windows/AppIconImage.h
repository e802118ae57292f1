// The app's own icon, as the desktop's icon theme has it under the app's identifier (the bundle's
// Resources/icons adds it to the theme), in a square of `size` points; the square stays empty where
// the theme has none. Decoration only: hidden from assistive technologies.
#pragma once

#include "Platform/View/View.h"

#include <string_view>

namespace pelloro {

struct AppIconImage {
    double size = 0;

    static constexpr std::string_view iconName = "com.pelloro.mac";

    view::View body() const { return view::image(std::string(iconName), size).accessibilityHidden(); }
};

} // namespace pelloro
