// The ring drawn around a focused control while keyboard navigation is on.
//
// Laid over a control as an overlay, with the control's own outline: the ring is that outline grown
// by `outset` on every side, stroked 2 wide along its inside in the palette's `primary`, so with an
// outset of 3 it lies between 1 and 3 points outside the control. It shows only while the control
// containing it has keyboard focus and the rings are on (`KeyboardNavigation`), takes no clicks, and
// reaches beyond the control without changing its layout.
#pragma once

#include "Platform/View/View.h"

namespace pelloro {

struct FocusRing {
    view::ShapeKind kind = view::ShapeKind::roundedRectangle;
    double cornerRadius = 0;
    double outset = 3;

    static constexpr double lineWidth = 2;

    view::View body() const;
};

} // namespace pelloro
