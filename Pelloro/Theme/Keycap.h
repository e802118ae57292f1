// One key of a shortcut as a small key tile: the key's label in 12-point semibold on a `key` rounded
// tile with a `keyEdge` border and a hard 1-point lower edge. At least 20 by 20; a longer label widens
// it by its text plus 5 on each side.
#pragma once

#include "Platform/View/View.h"

#include <string>

namespace pelloro {

struct Keycap {
    std::string key{};

    static constexpr double minSize = 20;
    static constexpr double cornerRadius = 5;

    view::View body() const;
};

} // namespace pelloro
