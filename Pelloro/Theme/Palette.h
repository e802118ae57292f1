// The one named colour set every screen draws with.
//
// Views never take a palette as an argument: they read it from their environment (`palette(env)`),
// where the window host puts `Palette::window()` and the panel's strip and overlay put
// `Palette::panel()`. A view outside any of them gets `Palette::window()`.
//
// `Palette::window()` holds adaptive colours, so the Settings, Welcome, About and Move windows follow
// the desktop's light or dark scheme; `Palette::panel()` holds the fixed light colours that the
// floating panel's own chrome always uses.
#pragma once

#include "Pelloro/Theme/Shade.h"
#include "Platform/View/View.h"

#include <array>
#include <optional>

namespace pelloro {

// The palette's shades, in field order.
struct PaletteShades {
    Shade background{0xF1ECE2, 0x16181B};
    Shade card{0xFFFFFF, 0x1F2125};
    Shade text{0x16181B, 0xF4F2EE};
    Shade secondaryText{0x63666D, 0xA3A09A};
    Shade secondaryTextOnBackground{0x5E5A52, 0xA3A09A};
    Shade hairline{0xE6E0D4, 0x2A2D32};
    Shade cardHairline{0xECE9E3, 0x2C2F34};
    Shade primary{0x16181B, 0xF1ECE2};
    Shade onPrimary{0xFFFFFF, 0x16181B};
    Shade secondaryFill{0xFFFFFF, 0x2A2D32};
    Shade secondaryEdge{0x16181B, 0xFFFFFF, 0.15, 0.12};
    Shade ok{0x2E6B3F, 0x8FCB9B};
    Shade okFill{0xE3EEE0, 0x8FCB9B, 1, 0.14};
    Shade warn{0xAD4F08, 0xF0A35E};
    Shade warnFill{0xFEF6EC, 0xF0A35E, 1, 0.09};
    Shade danger{0xC42B1C, 0xF28B7D};
    Shade dangerFill{0xFDF1EF, 0xF28B7D, 1, 0.09};
    Shade key{0xF4F1EA, 0x2A2D32};
    Shade keyEdge{0x16181B, 0xFFFFFF, 0.12, 0.10};
    Shade trackOff{0xE6E0D4, 0x3A3D43};
    Shade knobOff{0xFFFFFF, 0x8D8A84};
    Shade knobOn{0xFFFFFF, 0x16181B};
    Shade iconFill{0xF4F1EA, 0x2A2D32};
    Shade hover{0x16181B, 0xFFFFFF, 0.06, 0.08};

    std::array<Shade, 24> all() const;
};

struct Palette {
    view::Color background{};
    view::Color card{};
    view::Color text{};
    view::Color secondaryText{};
    view::Color secondaryTextOnBackground{};
    view::Color hairline{};
    view::Color cardHairline{};
    view::Color primary{};
    view::Color onPrimary{};
    view::Color secondaryFill{};
    view::Color secondaryEdge{};
    view::Color ok{};
    view::Color okFill{};
    view::Color warn{};
    view::Color warnFill{};
    view::Color danger{};
    view::Color dangerFill{};
    view::Color key{};
    view::Color keyEdge{};
    view::Color trackOff{};
    view::Color knobOff{};
    view::Color knobOn{};
    view::Color iconFill{};
    view::Color hover{};

    // Absent: every colour adaptive; true or false: every colour fixed to that variant.
    explicit Palette(std::optional<bool> dark);

    // Adaptive colours; built once.
    static const Palette& window();
    // The fixed light colours, equal to `Palette(false)`; built once.
    static const Palette& panel();

    std::array<view::Color, 24> all() const;
    friend bool operator==(const Palette&, const Palette&) = default;
};

// The environment key under which views find their palette.
struct PaletteKey {
    using Value = Palette;
    static Value defaultValue() { return Palette::window(); }
};

inline Palette palette(const view::Environment& environment) {
    return environment.get<PaletteKey>();
}

// `view` with `palette` in its environment.
view::View withPalette(view::View view, Palette palette);

} // namespace pelloro
