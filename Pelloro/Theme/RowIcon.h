// The 30-point tile at the leading edge of a settings row, showing a named symbol in `text` on an
// `iconFill` rounded square.
#pragma once

#include "Platform/View/View.h"

#include <string>

namespace pelloro {

struct RowIcon {
    std::string symbol{};

    static constexpr double size = 30;

    view::View body() const;
};

} // namespace pelloro
