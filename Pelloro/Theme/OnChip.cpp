/*
 * Builds a chip from a check mark and a text, side by side on a capsule.
 */
#include "Pelloro/Theme/OnChip.h"

#include "Pelloro/Theme/Palette.h"

namespace pelloro {

using namespace view;

View OnChip::body() const {
    return reader([string = text](const Environment& environment) {
        const auto p = palette(environment);
        // Neither the symbol nor the text names a colour, so the single `foreground` below colours
        // both.
        return hstack({symbol({.name = "checkmark", .font = {10, Weight::bold}}),
                       view::text({.string = string, .font = {12, Weight::semibold}})},
                      {.spacing = 4})
            .foreground(p.ok)
            .padding({0, 7, 0, 9})
            .frame({.height = height})
            .background(shape({.kind = ShapeKind::capsule, .fill = p.okFill}));
    });
}

} // namespace pelloro
