// The band a window keeps around its body for the shadow a compositor shows under it: transparent,
// out of the pointer's reach, and left out of the window's place for the window manager
// (_GTK_FRAME_EXTENTS). Where no compositor runs the band is empty and window and body are one.
//
// What the app places, clamps and saves is the body: a place saved while a compositor runs puts the
// body in the same spot once none does, and the other way round. The panel window and the full-screen
// window both turn frames with it, the full-screen one with an empty band.
//
//   constexpr FrameExtents shadow{.left = 14, .right = 14, .top = 11, .bottom = 17};
//   Rect window = shadow.around(body);   // core coordinates, y up: `bottom` lies below body.minY()
//   Rect same = shadow.inside(window);
//
// Sides are named as seen on screen, whatever way the coordinates run. A plain value.
#pragma once

#include "PelloroCore/Geometry.h"

namespace pelloro {

struct FrameExtents {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;

    bool empty() const { return left == 0 && right == 0 && top == 0 && bottom == 0; }

    // The window's frame around `body`, both in the core's coordinates.
    Rect around(const Rect& body) const;
    // The body inside the window's frame `window`; never narrower or lower than nothing, even in a
    // window smaller than the band.
    Rect inside(const Rect& window) const;
    // The window's size for a body of `body`'s.
    Size around(Size body) const;

    bool operator==(const FrameExtents&) const = default;
};

} // namespace pelloro
