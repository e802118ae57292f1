/*
 * Styles a button's label as a link, handing the underline colour down through the label's
 * environment.
 */
#include "Pelloro/Theme/LinkStyle.h"

#include "Pelloro/Theme/FocusRing.h"
#include "Pelloro/Theme/Palette.h"

namespace pelloro {

using namespace view;

View LinkStyle::operator()(const ButtonLook& look) const {
    const auto p = palette(look.environment);
    // The opacity comes before the overlay, so a press dims the text but leaves the ring at full
    // strength.
    return look.label.font({fontSize, Weight::medium})
        .foreground(p.text)
        .environment([edge = p.secondaryEdge](Environment& environment) { environment.underline = edge; })
        .opacity(look.pressed ? pressedOpacity : 1)
        .overlay(FocusRing{ShapeKind::roundedRectangle, 3, 3});
}

} // namespace pelloro
