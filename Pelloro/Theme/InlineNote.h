// A short note inside a card: a tone's icon, a wrapping 12-point text and an optional action view
// under it, on the tone's background (none for `info`, which shows the card behind it). The icon
// stands on the text's first line, its bottom 2 points below that line's baseline.
#pragma once

#include "Platform/View/View.h"

#include <optional>
#include <string>

namespace pelloro {

struct Palette;

enum class NoteTone { info, warning, danger };

struct NoteLook {
    std::string symbol{};
    view::Color iconColor{};
    std::optional<view::Color> fill{};
    friend bool operator==(const NoteLook&, const NoteLook&) = default;
};

NoteLook noteLook(NoteTone tone, const Palette& palette);

struct InlineNote {
    NoteTone tone = NoteTone::info;
    std::string text{};
    // Shown under the text; an empty view when there is none.
    view::View action{};

    // How far the icon's bottom reaches below the baseline of the text's first line.
    static constexpr double iconBelowBaseline = 2;

    view::View body() const;
};

} // namespace pelloro
