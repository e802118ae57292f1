// The heading above a card: 12-point semibold text in `secondaryTextOnBackground`, leading-aligned
// across the full width, inset 4 on either side with 14 points above and 7 below.
#pragma once

#include "Platform/View/View.h"

#include <string>

namespace pelloro {

struct SectionLabel {
    std::string text{};

    view::View body() const;
};

} // namespace pelloro
