/*
 * Checks rectangles whose width or height may be negative. Edges, sizes and contains() work on the
 * standardized area, while equality compares the four stored numbers. The two therefore differ on
 * purpose: two spellings can cover the same area and still be unequal. Rectangles are half-open,
 * which gives a point on the seam between two screens to exactly one of them.
 */
#include "PelloroCore/Geometry.h"

#include <gtest/gtest.h>
#include <limits>

using namespace pelloro;

namespace {

TEST(Geometry, ReadsEdgesOfTheStandardizedRectangle) {
    // The first three rows are one area spelled from different corners: 110 with width -100 runs
    // from 10 to 110.
    const struct {
        Rect rect;
        double minX, minY, maxX, maxY, width, height;
    } table[] = {
        {{10, 20, 100, 50}, 10, 20, 110, 70, 100, 50},
        {{110, 70, -100, -50}, 10, 20, 110, 70, 100, 50},
        {{110, 20, -100, 50}, 10, 20, 110, 70, 100, 50},
        {{-10, -20, 0, 0}, -10, -20, -10, -20, 0, 0},
    };
    for (const auto& row : table) {
        EXPECT_EQ(row.rect.minX(), row.minX) << row.rect;
        EXPECT_EQ(row.rect.minY(), row.minY) << row.rect;
        EXPECT_EQ(row.rect.maxX(), row.maxX) << row.rect;
        EXPECT_EQ(row.rect.maxY(), row.maxY) << row.rect;
        EXPECT_EQ(row.rect.width(), row.width) << row.rect;
        EXPECT_EQ(row.rect.height(), row.height) << row.rect;
    }
    // Halfway between the standardized edges: (10 + 110) / 2.
    EXPECT_EQ((Rect{110, 70, -100, -50}.midX()), 60);
}

TEST(Geometry, ComparesStoredValuesNotTheArea) {
    // A screen is identified by its rectangle as stored; a mirrored spelling is another screen.
    EXPECT_EQ((Rect{0, 0, 1440, 875}), (Rect{Point{0, 0}, Size{1440, 875}}));
    EXPECT_NE((Rect{0, 0, 1440, 875}), (Rect{1440, 875, -1440, -875}));
    // There is no tolerance: a difference of 0.0001 in height is enough.
    EXPECT_NE((Rect{0, 0, 1440, 875}), (Rect{0, 0, 1440, 875.0001}));
}

TEST(Geometry, ContainsPointsOnTheNearEdgesOnly) {
    // Two screens side by side share the seam x = 1440; the pointer there is on the right one.
    const Rect left{0, 0, 1440, 900};
    const Rect right{1440, 0, 2560, 1440};
    const struct {
        Point point;
        bool inLeft, inRight;
    } table[] = {
        {{0, 0}, true, false},
        {{1439.5, 899}, true, false},
        {{1440, 10}, false, true},
        {{1440, 900}, false, true},
        {{720, 900}, false, false},
        {{-1, 10}, false, false},
        {{3999.99, 1439.99}, false, true},
        {{4000, 10}, false, false},
        {{2000, 1440}, false, false},
    };
    for (const auto& row : table) {
        EXPECT_EQ(left.contains(row.point), row.inLeft) << row.point;
        EXPECT_EQ(right.contains(row.point), row.inRight) << row.point;
    }
    // With no size the near edge is also the far edge, so even the origin point is outside.
    EXPECT_FALSE((Rect{0, 0, 0, 0}).contains({0, 0}));
    // Stored as 100 with -100, the area runs from 0 to 100, which makes (0, 0) its near corner and
    // so inside.
    EXPECT_TRUE((Rect{100, 100, -100, -100}).contains({0, 0}));
}

TEST(Geometry, TellsFiniteRectangles) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Very large is still finite, and the far edge comes to -1e308 + 1e308 = 0.
    EXPECT_TRUE((Rect{-1e308, 0, 1e308, 1}).isFinite());
    EXPECT_FALSE((Rect{0, 0, inf, 1}).isFinite());
    EXPECT_FALSE((Rect{0, std::numeric_limits<double>::quiet_NaN(), 1, 1}).isFinite());
}

} // namespace
