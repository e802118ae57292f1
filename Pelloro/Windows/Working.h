// The small mark of work in progress that rows show: a turning ring or a live dot, then a 12-point
// medium text in the palette's `secondaryText`, 6 points apart and centred; one element for
// assistive technologies, read as its text.
//
//   Working{"Checking", TurningRing{palette.secondaryText, 14}}
#pragma once

#include "Platform/View/View.h"

#include <string>

namespace pelloro {

struct Working {
    std::string text{};
    view::View mark{};

    view::View body() const;
};

} // namespace pelloro
