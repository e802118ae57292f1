/*
 * Draws one key label on a bordered tile, with text, fill and edge colours read from the
 * environment's palette.
 */
#include "Pelloro/Theme/Keycap.h"

#include "Pelloro/Theme/Palette.h"

namespace pelloro {

using namespace view;

View Keycap::body() const {
    return reader([label = key](const Environment& environment) {
        const auto p = palette(environment);
        // Padding is added before the minimum size applies: a label 8 wide comes to 18 and is
        // raised to 20, while one 30 wide makes the tile 40.
        return text({.string = label, .font = {12, Weight::semibold}, .color = p.text, .wraps = false})
            .padding(Insets::symmetric(5, 0))
            .frame({.minWidth = minSize, .minHeight = minSize})
            .background(shape({.kind = ShapeKind::roundedRectangle,
                               .cornerRadius = cornerRadius,
                               .fill = p.key,
                               .shadow = Shadow{Color::black(0.06), 0, 0, 1}}))
            .overlay(shape({.kind = ShapeKind::roundedRectangle,
                            .cornerRadius = cornerRadius,
                            .stroke = p.keyEdge,
                            .strokeWidth = 1}));
    });
}

} // namespace pelloro
