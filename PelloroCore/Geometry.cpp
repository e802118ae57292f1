/*
 * Writes points, sizes and rectangles as short bracketed text, returning the stream so that calls
 * can be chained.
 */
#include "PelloroCore/Geometry.h"

#include <ostream>

namespace pelloro {

std::ostream& operator<<(std::ostream& out, Point point) {
    return out << '(' << point.x << ", " << point.y << ')';
}

std::ostream& operator<<(std::ostream& out, Size size) {
    return out << '(' << size.width << " x " << size.height << ')';
}

std::ostream& operator<<(std::ostream& out, const Rect& rect) {
    // These are the stored values, not the standardized ones, so a negative width prints as
    // negative.
    return out << '(' << rect.origin.x << ", " << rect.origin.y << ", " << rect.size.width << ", "
               << rect.size.height << ')';
}

} // namespace pelloro
