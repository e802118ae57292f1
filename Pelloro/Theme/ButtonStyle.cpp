/*
 * Dresses a button's label in its finished face. The call operator looks up measures by size and
 * colours by kind, using the palette found in the look's environment, then wraps the label from
 * the inside out. The two lookups depend on their arguments alone, so they give the same answer
 * without a view being built.
 */
#include "Pelloro/Theme/ButtonStyle.h"

#include "Pelloro/Theme/FocusRing.h"
#include "Pelloro/Theme/Palette.h"

namespace pelloro {

// The view layer has a ButtonStyle of its own, so its names come in one by one.
using view::ButtonLook;
using view::Color;
using view::Environment;
using view::Insets;
using view::Shadow;
using view::Shape;
using view::ShapeKind;
using view::View;
using view::Weight;
using view::zstack;

ButtonStyle::Metrics ButtonStyle::metrics(Size size) {
    switch (size) {
    case Size::small:
        return {26, 11, 12.5, 6};
    case Size::regular:
        return {30, 14, 13, 8};
    case Size::large:
        return {32, 14, 13, 8};
    }
    // Reached only by a value that is none of the enumerators; it gets the regular measures.
    return {30, 14, 13, 8};
}

ButtonStyle::Colors ButtonStyle::colors(Kind kind, const Palette& palette) {
    if (kind == Kind::primary)
        return {palette.primary, palette.onPrimary, Shadow{Color::black(0.2), 1, 0, 1}, std::nullopt};
    return {palette.secondaryFill, palette.text, Shadow{Color::black(0.04), 1, 0, 1}, palette.secondaryEdge};
}

View ButtonStyle::operator()(const ButtonLook& look) const {
    const auto m = metrics(size);
    const auto p = palette(look.environment);
    const auto c = colors(kind, p);
    // Fill, border and pressed tint are all made here, so they share one outline; the kind and
    // radius of the shape passed in are overwritten.
    auto face = [&](Shape shape) {
        shape.kind = ShapeKind::roundedRectangle;
        shape.cornerRadius = m.cornerRadius;
        return View(shape);
    };
    std::vector<View> over;
    if (c.border)
        over.push_back(face({.stroke = c.border, .strokeWidth = 1}));
    if (look.pressed)
        over.push_back(face({.fill = p.hover}));
    over.push_back(FocusRing{ShapeKind::roundedRectangle, m.cornerRadius, focusOutset});

    // The opacity is applied last so that it dims the fill, shadow and overlays together with the
    // label.
    return look.label.font({m.fontSize, Weight::medium})
        .environment([](Environment& environment) { environment.textWraps = false; })
        .padding(Insets::symmetric(m.horizontalPadding, 0))
        .frame({.height = m.height})
        .foreground(c.label)
        .background(face({.fill = c.fill, .shadow = c.shadow}))
        .overlay(zstack(std::move(over)))
        .opacity(look.environment.isEnabled ? 1 : disabledOpacity);
}

} // namespace pelloro
