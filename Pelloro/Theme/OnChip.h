// The small green chip that marks a setting as on: a check mark and a text in `ok` on an `okFill`
// capsule, exactly 22 high.
#pragma once

#include "Platform/View/View.h"

#include <string>

namespace pelloro {

struct OnChip {
    std::string text{};

    static constexpr double height = 22;

    view::View body() const;
};

} // namespace pelloro
