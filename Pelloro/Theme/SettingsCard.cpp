/*
 * Builds the card and its divider inside `reader`, so their colours come from the palette of the
 * environment they are shown in.
 */
#include "Pelloro/Theme/SettingsCard.h"

#include "Pelloro/Theme/Palette.h"

namespace pelloro {

using namespace view;

View SettingsCard::body() const {
    // The closure goes into the returned view, which may outlive this card, so it holds its own
    // copy of the content.
    return reader([content = content](const Environment& environment) {
        const auto p = palette(environment);
        return vstack(content, {.spacing = 0})
            .background(shape({.fill = p.card}))
            .clip(ShapeKind::roundedRectangle, cornerRadius)
            .overlay(shape({.kind = ShapeKind::roundedRectangle,
                            .cornerRadius = cornerRadius,
                            .stroke = p.hairline,
                            .strokeWidth = 1}));
    });
}

View CardDivider::body() const {
    return reader([](const Environment& environment) {
        return shape({.fill = palette(environment).cardHairline}).frame({.height = 1, .maxWidth = infinity});
    });
}

} // namespace pelloro
