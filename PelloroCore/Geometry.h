// Plain rectangle geometry for the panel's placement rules.
//
// Coordinates keep the bottom-left origin with y growing upwards, so a larger y is higher on the
// screen; the Linux layer flips y when it talks to X11 and GDK. Width, height and the edges are read
// from the standardized rectangle, so a rectangle with a negative width or height reads the same as
// its mirror with positive ones, while equality compares the four stored values as they are.
//
//   Rect panel{200, 116, 1040, 720};
//   panel.maxY();               // 836
//   panel.contains({300, 200}); // true
#pragma once

#include <cmath>
#include <iosfwd>

namespace pelloro {

struct Point {
    double x = 0;
    double y = 0;

    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;

    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}
    constexpr Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}

    constexpr double width() const { return size.width < 0 ? -size.width : size.width; }
    constexpr double height() const { return size.height < 0 ? -size.height : size.height; }
    constexpr double minX() const { return size.width < 0 ? origin.x + size.width : origin.x; }
    constexpr double minY() const { return size.height < 0 ? origin.y + size.height : origin.y; }
    constexpr double maxX() const { return minX() + width(); }
    constexpr double maxY() const { return minY() + height(); }
    constexpr double midX() const { return minX() + width() / 2; }
    constexpr double midY() const { return minY() + height() / 2; }

    // Half-open on the far edges, so a point on the seam between two screens belongs to one only.
    constexpr bool contains(Point p) const {
        return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }

    bool isFinite() const {
        return std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(size.width) &&
               std::isfinite(size.height);
    }

    bool operator==(const Rect&) const = default;
};

// Test and log output: "(x, y, width, height)".
std::ostream& operator<<(std::ostream& out, Point point);
std::ostream& operator<<(std::ostream& out, Size size);
std::ostream& operator<<(std::ostream& out, const Rect& rect);

} // namespace pelloro
