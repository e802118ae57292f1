/*
 * Resolves the table of shades into a set of colours, either adaptive or fixed to light or dark,
 * and places such a set in a view's environment. `window` and `panel` each keep one shared
 * palette, and `withPalette` overrides what the views inside it read.
 */
#include "Pelloro/Theme/Palette.h"

namespace pelloro {

// Same order as `Palette::all`, so an index means the same colour in both: 7 is `primary`.
std::array<Shade, 24> PaletteShades::all() const {
    return {background,    card,         text,     secondaryText, secondaryTextOnBackground,
            hairline,      cardHairline, primary,  onPrimary,     secondaryFill,
            secondaryEdge, ok,           okFill,   warn,          warnFill,
            danger,        dangerFill,   key,      keyEdge,       trackOff,
            knobOff,       knobOn,       iconFill, hover};
}

namespace {

// The test is whether a value is present, not whether it is true: `false` gives the fixed light
// colour, and only an absent value gives the adaptive one.
view::Color pick(const Shade& shade, std::optional<bool> dark) {
    return dark ? shade.color(*dark) : shade.adaptive();
}

} // namespace

// Each field needs its own line here; a colour added without one would keep its default value, and
// both `all` lists have to grow with it.
Palette::Palette(std::optional<bool> dark) {
    const PaletteShades s;
    background = pick(s.background, dark);
    card = pick(s.card, dark);
    text = pick(s.text, dark);
    secondaryText = pick(s.secondaryText, dark);
    secondaryTextOnBackground = pick(s.secondaryTextOnBackground, dark);
    hairline = pick(s.hairline, dark);
    cardHairline = pick(s.cardHairline, dark);
    primary = pick(s.primary, dark);
    onPrimary = pick(s.onPrimary, dark);
    secondaryFill = pick(s.secondaryFill, dark);
    secondaryEdge = pick(s.secondaryEdge, dark);
    ok = pick(s.ok, dark);
    okFill = pick(s.okFill, dark);
    warn = pick(s.warn, dark);
    warnFill = pick(s.warnFill, dark);
    danger = pick(s.danger, dark);
    dangerFill = pick(s.dangerFill, dark);
    key = pick(s.key, dark);
    keyEdge = pick(s.keyEdge, dark);
    trackOff = pick(s.trackOff, dark);
    knobOff = pick(s.knobOff, dark);
    knobOn = pick(s.knobOn, dark);
    iconFill = pick(s.iconFill, dark);
    hover = pick(s.hover, dark);
}

// Built on the first call, and the reference stays valid for later callers.
const Palette& Palette::window() {
    static const Palette palette(std::nullopt);
    return palette;
}

const Palette& Palette::panel() {
    static const Palette palette(false);
    return palette;
}

std::array<view::Color, 24> Palette::all() const {
    return {background,    card,         text,     secondaryText, secondaryTextOnBackground,
            hairline,      cardHairline, primary,  onPrimary,     secondaryFill,
            secondaryEdge, ok,           okFill,   warn,          warnFill,
            danger,        dangerFill,   key,      keyEdge,       trackOff,
            knobOff,       knobOn,       iconFill, hover};
}

// The closure holds its own copy of the palette, so the caller's need not outlive the view.
view::View withPalette(view::View view, Palette palette) {
    return view.environment([palette = std::move(palette)](view::Environment& environment) {
        environment.set<PaletteKey>(palette);
    });
}

} // namespace pelloro
