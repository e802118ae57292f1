// The palette's structure: every field is built from its own shade, light and dark differ, text
// stands out from what it is drawn on, the tints are their accents, and the panel stays light. The
// colour values themselves are the design's to choose and are not repeated here.
#include "Pelloro/Theme/Palette.h"
#include "Platform/View/ViewQuery.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace pelloro {
namespace {

using view::ColorScheme;
using view::Rgba;

using Field = view::Color Palette::*;

struct NamedField {
    const char* name;
    Field field;
};

// Every field, in the order `all` lists them (the gallery names its swatches in this order).
const NamedField fields[] = {
    {"background", &Palette::background},
    {"card", &Palette::card},
    {"text", &Palette::text},
    {"secondaryText", &Palette::secondaryText},
    {"secondaryTextOnBackground", &Palette::secondaryTextOnBackground},
    {"hairline", &Palette::hairline},
    {"cardHairline", &Palette::cardHairline},
    {"primary", &Palette::primary},
    {"onPrimary", &Palette::onPrimary},
    {"secondaryFill", &Palette::secondaryFill},
    {"secondaryEdge", &Palette::secondaryEdge},
    {"ok", &Palette::ok},
    {"okFill", &Palette::okFill},
    {"warn", &Palette::warn},
    {"warnFill", &Palette::warnFill},
    {"danger", &Palette::danger},
    {"dangerFill", &Palette::dangerFill},
    {"key", &Palette::key},
    {"keyEdge", &Palette::keyEdge},
    {"trackOff", &Palette::trackOff},
    {"knobOff", &Palette::knobOff},
    {"knobOn", &Palette::knobOn},
    {"iconFill", &Palette::iconFill},
    {"hover", &Palette::hover},
};

const ColorScheme schemes[] = {ColorScheme::light, ColorScheme::dark};

// `top` as it shows over the opaque `below`.
Rgba over(Rgba top, Rgba below) {
    const auto blend = [&](double a, double b) { return a * top.alpha + b * (1 - top.alpha); };
    return {blend(top.red, below.red), blend(top.green, below.green), blend(top.blue, below.blue), 1};
}

// Relative luminance and the contrast ratio between two opaque colours, as WCAG 2 defines them.
double luminance(Rgba c) {
    const auto linear = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
}

double contrast(Rgba a, Rgba b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(Palette, EveryFieldIsBuiltFromItsOwnShadeInFieldOrder) {
    const auto shades = PaletteShades{}.all();
    const Palette light(false), dark(true);
    const Palette& window = Palette::window();
    ASSERT_EQ(std::size(fields), shades.size());
    ASSERT_EQ(std::size(fields), light.all().size());
    for (std::size_t i = 0; i < shades.size(); ++i) {
        SCOPED_TRACE(fields[i].name);
        const Field field = fields[i].field;
        EXPECT_EQ(light.all()[i], light.*field);
        EXPECT_EQ(light.*field, shades[i].color(false));
        EXPECT_EQ(dark.*field, shades[i].color(true));
        EXPECT_EQ(window.*field, shades[i].adaptive());
    }
}

TEST(Palette, EveryShadeHasALightAndADifferentDarkVariant) {
    const auto shades = PaletteShades{}.all();
    for (std::size_t i = 0; i < shades.size(); ++i)
        EXPECT_NE(shades[i].rgba(false), shades[i].rgba(true)) << fields[i].name;
}

TEST(Palette, WindowColoursFollowTheScheme) {
    const Palette light(false), dark(true);
    for (const auto& [name, field] : fields) {
        SCOPED_TRACE(name);
        const auto& adaptive = Palette::window().*field;
        EXPECT_FALSE(adaptive.isFixed());
        EXPECT_EQ(view::Color::fixed(adaptive.resolve(ColorScheme::light)), light.*field);
        EXPECT_EQ(view::Color::fixed(adaptive.resolve(ColorScheme::dark)), dark.*field);
    }
}

TEST(Palette, ThePanelPaletteStaysLightUnderADarkScheme) {
    const Palette& panel = Palette::panel();
    EXPECT_EQ(panel, Palette(false));
    for (const auto& [name, field] : fields) {
        EXPECT_TRUE((panel.*field).isFixed()) << name;
        EXPECT_EQ((panel.*field).resolve(ColorScheme::dark),
                  (Palette::window().*field).resolve(ColorScheme::light))
            << name;
    }
}

// Text and symbols against what the screens draw them on, in both schemes: at least WCAG's 4.5 to 1
// for body text. A translucent fill counts as it shows on a card.
TEST(Palette, TextStandsOutFromWhatItIsDrawnOn) {
    const std::pair<Field, Field> pairs[] = {
        {&Palette::text, &Palette::background},
        {&Palette::text, &Palette::card},
        {&Palette::text, &Palette::secondaryFill},
        {&Palette::text, &Palette::key},
        {&Palette::secondaryText, &Palette::card},
        {&Palette::secondaryTextOnBackground, &Palette::background},
        {&Palette::onPrimary, &Palette::primary},
        {&Palette::ok, &Palette::okFill},
        {&Palette::warn, &Palette::warnFill},
        {&Palette::danger, &Palette::dangerFill},
    };
    const auto nameOf = [](Field field) {
        return std::find_if(std::begin(fields), std::end(fields),
                            [&](const auto& f) { return f.field == field; })
            ->name;
    };
    for (const auto scheme : schemes) {
        const Palette p(scheme == ColorScheme::dark);
        const Rgba card = p.card.resolve(scheme);
        for (const auto& [foreground, background] : pairs) {
            const double ratio = contrast(over((p.*foreground).resolve(scheme), card),
                                          over((p.*background).resolve(scheme), card));
            EXPECT_GE(ratio, 4.5) << nameOf(foreground) << " on " << nameOf(background) << ", dark "
                                  << (scheme == ColorScheme::dark);
        }
    }
}

TEST(Palette, TintsAreTheirAccentsLightInLightAndTranslucentInDark) {
    const std::pair<Field, Field> tints[] = {
        {&Palette::ok, &Palette::okFill},
        {&Palette::warn, &Palette::warnFill},
        {&Palette::danger, &Palette::dangerFill},
    };
    const Palette light(false), dark(true);
    for (const auto& [accent, fill] : tints) {
        const Rgba lightFill = (light.*fill).resolve(ColorScheme::light);
        EXPECT_EQ(lightFill.alpha, 1);
        EXPECT_GT(luminance(lightFill), luminance((light.*accent).resolve(ColorScheme::light)));

        const Rgba darkAccent = (dark.*accent).resolve(ColorScheme::dark);
        const Rgba darkFill = (dark.*fill).resolve(ColorScheme::dark);
        EXPECT_LT(darkFill.alpha, 1);
        EXPECT_EQ((Rgba{darkFill.red, darkFill.green, darkFill.blue, 1}), darkAccent);
    }
}

TEST(Palette, ComponentsFollowTheByteRule) {
    const Rgba rgba = Shade{0x2E6B3F, 0x8FCB9B, 1, 0.14}.rgba(false);
    EXPECT_DOUBLE_EQ(rgba.red, 0x2E / 255.0);
    EXPECT_DOUBLE_EQ(rgba.green, 0x6B / 255.0);
    EXPECT_DOUBLE_EQ(rgba.blue, 0x3F / 255.0);
    EXPECT_DOUBLE_EQ(rgba.alpha, 1);
    const Rgba darkRgba = Shade{0x2E6B3F, 0x8FCB9B, 1, 0.14}.rgba(true);
    EXPECT_DOUBLE_EQ(darkRgba.red, 0x8F / 255.0);
    EXPECT_DOUBLE_EQ(darkRgba.alpha, 0.14);
}

TEST(Palette, SharedShadesAreStillSeparateFields) {
    const Palette light(false);
    EXPECT_EQ(light.key, light.iconFill);
    EXPECT_EQ(light.onPrimary, light.knobOn);
}

TEST(Palette, ViewsWithoutAPaletteAboveGetTheWindowPalette) {
    view::Environment environment;
    EXPECT_EQ(palette(environment), Palette::window());

    auto probe = view::reader([](const view::Environment& inner) {
        return view::text({.string = "probe", .color = palette(inner).text});
    });
    environment.colorScheme = ColorScheme::dark;
    EXPECT_EQ(view::findText(view::resolve(probe, environment), "probe")->color, Palette(true).text);
    // The panel palette put above wins, and stays light under a dark scheme.
    EXPECT_EQ(
        view::findText(view::resolve(withPalette(probe, Palette::panel()), environment), "probe")->color,
        Palette(false).text);
}

} // namespace
} // namespace pelloro
