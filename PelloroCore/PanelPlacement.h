// Where the inbox panel comes up, and the record that remembers where the user put it.
//
// A placement is the panel's frame together with the visible area (the screen without its panels and
// docks) of the screen it was on; that visible area is the screen's only identity, so a placement is
// "on" a screen exactly when the two rectangles are equal. On the same screen the panel returns
// where it was; on another screen it keeps its relative position; with nothing saved it gets a
// default frame near the top centre. Every result is clamped inside the target's visible area.
//
//   auto saved = PanelPlacement::decode(storedBytes);     // none when missing or corrupt
//   Rect frame = PanelPlacement::frameFor(saved, visibleFrame, {1040, 720}, {420, 480});
//
// Coordinates have their origin at the bottom left with y growing upwards. All functions are pure.
#pragma once

#include "PelloroCore/Geometry.h"

#include <optional>
#include <string>
#include <string_view>

namespace pelloro {

struct PanelPlacement {
    Rect frame;  // the panel window's frame when it was saved
    Rect screen; // the visible area of the screen it was on

    bool operator==(const PanelPlacement&) const = default;

    // The frame to show the panel at on the screen whose visible area is `visible`.
    static Rect frameFor(const std::optional<PanelPlacement>& saved, const Rect& visible, Size defaultSize,
                         Size minSize);

    // The default frame: centred horizontally, its top a quarter of the free height below the top of
    // the visible area but never more than 160 points, origin rounded to whole points.
    static Rect firstFrame(const Rect& visible, Size size, Size minSize);

    // `rect` shrunk to fit `bounds` and moved the shortest way back inside them; it never grows.
    static Rect clamp(const Rect& rect, const Rect& bounds);

    // The stored form under "panelPlacement":
    //   {"frame":[[200,116],[1040,720]],"screen":[[0,0],[1440,875]]}
    // None when a value is not a finite number, which JSON cannot carry.
    std::optional<std::string> encode() const;

    // Reads the stored form; other members are ignored. A missing member, a rectangle that is not
    // exactly two pairs of numbers, a value out of range of a double, or anything that is not JSON
    // gives none, which callers treat as nothing saved.
    static std::optional<PanelPlacement> decode(std::string_view bytes);
};

} // namespace pelloro
