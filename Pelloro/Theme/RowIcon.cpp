/*
 * Centres a symbol on a fixed rounded tile in the palette's colours.
 */
#include "Pelloro/Theme/RowIcon.h"

#include "Pelloro/Theme/Palette.h"

namespace pelloro {

using namespace view;

View RowIcon::body() const {
    return reader([name = symbol](const Environment& environment) {
        const auto p = palette(environment);
        // The frame precedes the background, so the tile fills the whole 30-point square whatever
        // the symbol's size.
        return view::symbol({.name = name, .font = {14, Weight::regular}, .color = p.text})
            .frame(size, size)
            .background(shape({.kind = ShapeKind::roundedRectangle, .cornerRadius = 8, .fill = p.iconFill}));
    });
}

} // namespace pelloro
