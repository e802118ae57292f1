// The desktop's monitors, the areas on them that windows may use, and where the pointer is.
//
// Everything is in the core's coordinates (PelloroCore/Geometry.h): points, the origin at the bottom
// left of the whole desktop and y growing upwards, so the panel's placement rules read the same on
// every desktop. The Linux layer flips y from the X screen's top-left origin.
//
//   for (const ScreenArea& screen : screens.screens())
//       if (screen.frame.contains(*screens.pointer())) ...
//
// Main thread only. The Linux implementation is Platform/Linux/GdkScreens.h.
#pragma once

#include "PelloroCore/Geometry.h"

#include <optional>
#include <vector>

namespace pelloro {

struct ScreenArea {
    // The whole monitor.
    Rect frame;
    // The monitor without the desktop's panels and docks: where the app's windows go.
    Rect visible;
    // The monitor the desktop calls its main (primary) one.
    bool primary = false;

    bool operator==(const ScreenArea&) const = default;
};

class Screens {
public:
    virtual ~Screens() = default;

    // Every monitor, in the desktop's order; empty when there is no display.
    virtual std::vector<ScreenArea> screens() const = 0;
    // Where the pointer is now; none when it cannot be read.
    virtual std::optional<Point> pointer() const = 0;
};

} // namespace pelloro
