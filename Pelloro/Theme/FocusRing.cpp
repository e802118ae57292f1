/*
 * Builds the focus ring as a stroked outline that negative padding spreads past the control it
 * overlays.
 */
#include "Pelloro/Theme/FocusRing.h"

#include "Pelloro/Theme/Palette.h"

namespace pelloro {

using namespace view;

View FocusRing::body() const {
    return reader([ring = *this](const Environment& environment) {
        // Growing a rounded rectangle outward grows its corners with it.
        const double radius = ring.kind == ShapeKind::roundedRectangle ? ring.cornerRadius + ring.outset : 0;
        // A control with radius 8 and outset 3 gets a ring of radius 11, pushed out by 3 on each
        // side.
        return whenFocused(shape({.kind = ring.kind,
                                  .cornerRadius = radius,
                                  .stroke = palette(environment).primary,
                                  .strokeWidth = lineWidth})
                               .padding(-ring.outset));
    });
}

} // namespace pelloro
