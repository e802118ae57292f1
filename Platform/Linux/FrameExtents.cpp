/*
 * Converts between body and window frames with y running up, so `bottom` shifts the origin.
 */
#include "Platform/Linux/FrameExtents.h"

#include <algorithm>
#include <cmath>

namespace pelloro {

Rect FrameExtents::around(const Rect& body) const {
    const Size size = around(body.size);
    return {body.minX() - left, body.minY() - bottom, size.width, size.height};
}

Rect FrameExtents::inside(const Rect& window) const {
    return {window.minX() + left, window.minY() + bottom, std::max(0.0, window.width() - left - right),
            std::max(0.0, window.height() - top - bottom)};
}

Size FrameExtents::around(Size body) const {
    // A negative side counts by its magnitude: width -200 with 14 left and right gives 228.
    return {std::abs(body.width) + left + right, std::abs(body.height) + top + bottom};
}

} // namespace pelloro
