// The grey picture of a mail list that stands for the inbox while its page loads, with a soft band of
// light sweeping across it from left to right, over and over.
//
// The picture is plain shapes in fixed light colours: a side bar of tinted bars when the room is at
// least `wideFrom` wide, and a list of six rows (an avatar circle and three bars each) under a header
// bar. It reads nothing from the model and looks the same on every load; only the band moves, once
// every `period` seconds, and not at all when the desktop asks for reduced motion. Assistive
// technologies see one element, "Loading your inbox".
//
//   view::View skeleton = InboxSkeleton{};
//   auto pieces = InboxSkeleton::layout(900, 600);   // what is drawn, for tests and the canvas
//
// Main thread only (the view); the layout functions are pure.
#pragma once

#include "Platform/View/View.h"

#include <optional>
#include <vector>

namespace pelloro {

struct InboxSkeleton {
    struct Piece {
        view::Outline outline;
        view::Rgba color;
    };

    static constexpr double wideFrom = 768;
    static constexpr double sideWidth = 240;
    static constexpr double period = 1.5;
    static constexpr const char* label = "Loading your inbox";

    static constexpr view::Rgba background{1, 1, 1, 1};
    static constexpr view::Rgba plainBar{0.94, 0.94, 0.94, 1};
    static constexpr view::Rgba tintedBar{0.92, 0.90, 0.86, 1};
    static constexpr view::Rgba avatar{0.945, 0.945, 0.945, 1};

    // Every shape of the picture in a room `width` by `height`, back to front: the background, the side
    // bar with its edge and bars (wide rooms only), the header bar and the rows.
    static std::vector<Piece> layout(double width, double height);
    // The band's place `elapsed` seconds after the skeleton came on screen: its phase runs from -1 to 1
    // over each period, and the band lies wholly left of the room at -1 and wholly right of it at 1.
    static double phase(double elapsed);
    static view::Rect band(double width, double height, double phase);
    // The part of the room whose picture differs between the moments `before` and `now` seconds after
    // the skeleton came on screen: where the band was and where it is, within the room; none while
    // the band is out of sight at both moments, which is half of each period.
    static std::optional<view::Rect> bandChange(view::Rect room, double before, double now);
    // The band's gradient: clear, then white at 0.55, then clear; added to what lies under it.
    static std::vector<view::GradientStop> bandStops();

    view::View body() const;
};

} // namespace pelloro
