#include "Pelloro/Theme/Palette.h"
#include "Platform/View/ViewQuery.h"

#include <gtest/gtest.h>

namespace pelloro {
namespace {

using view::ColorScheme;
using view::Rgba;

struct ShadeRow {
    const char* name;
    view::Color Palette::*field;
    std::uint32_t light;
    double lightAlpha;
    std::uint32_t dark;
    double darkAlpha;
};

// The whole palette as the design gives it, in field order.
const ShadeRow rows[] = {
    {"background", &Palette::background, 0xF1ECE2, 1, 0x16181B, 1},
    {"card", &Palette::card, 0xFFFFFF, 1, 0x1F2125, 1},
    {"text", &Palette::text, 0x16181B, 1, 0xF4F2EE, 1},
    {"secondaryText", &Palette::secondaryText, 0x63666D, 1, 0xA3A09A, 1},
    {"secondaryTextOnBackground", &Palette::secondaryTextOnBackground, 0x5E5A52, 1, 0xA3A09A, 1},
    {"hairline", &Palette::hairline, 0xE6E0D4, 1, 0x2A2D32, 1},
    {"cardHairline", &Palette::cardHairline, 0xECE9E3, 1, 0x2C2F34, 1},
    {"primary", &Palette::primary, 0x16181B, 1, 0xF1ECE2, 1},
    {"onPrimary", &Palette::onPrimary, 0xFFFFFF, 1, 0x16181B, 1},
    {"secondaryFill", &Palette::secondaryFill, 0xFFFFFF, 1, 0x2A2D32, 1},
    {"secondaryEdge", &Palette::secondaryEdge, 0x16181B, 0.15, 0xFFFFFF, 0.12},
    {"ok", &Palette::ok, 0x2E6B3F, 1, 0x8FCB9B, 1},
    {"okFill", &Palette::okFill, 0xE3EEE0, 1, 0x8FCB9B, 0.14},
    {"warn", &Palette::warn, 0xAD4F08, 1, 0xF0A35E, 1},
    {"warnFill", &Palette::warnFill, 0xFEF6EC, 1, 0xF0A35E, 0.09},
    {"danger", &Palette::danger, 0xC42B1C, 1, 0xF28B7D, 1},
    {"dangerFill", &Palette::dangerFill, 0xFDF1EF, 1, 0xF28B7D, 0.09},
    {"key", &Palette::key, 0xF4F1EA, 1, 0x2A2D32, 1},
    {"keyEdge", &Palette::keyEdge, 0x16181B, 0.12, 0xFFFFFF, 0.10},
    {"trackOff", &Palette::trackOff, 0xE6E0D4, 1, 0x3A3D43, 1},
    {"knobOff", &Palette::knobOff, 0xFFFFFF, 1, 0x8D8A84, 1},
    {"knobOn", &Palette::knobOn, 0xFFFFFF, 1, 0x16181B, 1},
    {"iconFill", &Palette::iconFill, 0xF4F1EA, 1, 0x2A2D32, 1},
    {"hover", &Palette::hover, 0x16181B, 0.06, 0xFFFFFF, 0.08},
};

TEST(Palette, EveryShadeResolvesToItsTabledValueInLightAndDark) {
    const Palette light(false), dark(true);
    const Palette& window = Palette::window();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Rgba lightRgba = Rgba::rgb(row.light, row.lightAlpha);
        const Rgba darkRgba = Rgba::rgb(row.dark, row.darkAlpha);
        EXPECT_EQ(light.*row.field, view::Color::fixed(lightRgba));
        EXPECT_EQ(dark.*row.field, view::Color::fixed(darkRgba));
        EXPECT_EQ((window.*row.field).resolve(ColorScheme::light), lightRgba);
        EXPECT_EQ((window.*row.field).resolve(ColorScheme::dark), darkRgba);
    }
}

TEST(Palette, HasExactlyTheTabledFieldsInOrder) {
    const Palette light(false);
    const auto colors = light.all();
    ASSERT_EQ(std::size(rows), colors.size());
    for (std::size_t i = 0; i < colors.size(); ++i)
        EXPECT_EQ(colors[i], light.*rows[i].field) << rows[i].name;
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

TEST(Palette, PanelIsTheFixedLightPalette) {
    EXPECT_EQ(Palette::panel(), Palette(false));
    EXPECT_EQ(Palette::panel().secondaryEdge, view::Color::fixed(Rgba::rgb(0x16181B, 0.15)));
    // Fixed colours stay light even where the scheme is dark.
    EXPECT_EQ(Palette::panel().text.resolve(ColorScheme::dark), Rgba::rgb(0x16181B));
}

TEST(Palette, WindowColoursAreAdaptive) {
    for (const auto& color : Palette::window().all())
        EXPECT_FALSE(color.isFixed()) << "every window colour differs between light and dark";
}

TEST(Palette, TintsTurnIntoTranslucentAccentsInDark) {
    const Palette dark(true);
    EXPECT_EQ(Palette(false).okFill, view::Color::fixed(Rgba::rgb(0xE3EEE0)));
    EXPECT_EQ(dark.okFill, view::Color::fixed(Rgba::rgb(0x8FCB9B, 0.14)));
    EXPECT_EQ(dark.warnFill, view::Color::fixed(Rgba::rgb(0xF0A35E, 0.09)));
    EXPECT_EQ(dark.dangerFill, view::Color::fixed(Rgba::rgb(0xF28B7D, 0.09)));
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
    EXPECT_EQ(view::findText(view::resolve(probe, environment), "probe")->color,
              view::Color::fixed(Rgba::rgb(0xF4F2EE)));
    // The panel palette put above wins, and stays light under a dark scheme.
    EXPECT_EQ(
        view::findText(view::resolve(withPalette(probe, Palette::panel()), environment), "probe")->color,
        view::Color::fixed(Rgba::rgb(0x16181B)));
}

} // namespace
} // namespace pelloro
