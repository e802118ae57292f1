// The shadow's band turns the body's frame into the window's and back: the core's y runs upwards, so
// the band below the body is the one that moves the window's origin.
#include "Platform/Linux/FrameExtents.h"

#include <gtest/gtest.h>

namespace pelloro {
namespace {

constexpr FrameExtents shadow{.left = 14, .right = 14, .top = 11, .bottom = 17};
constexpr FrameExtents lopsided{.left = 1, .right = 2, .top = 3, .bottom = 4};

TEST(FrameExtents, TheWindowGrowsAroundTheBodyAndGivesItBack) {
    const struct Case {
        FrameExtents extents;
        Rect body;
        Rect window;
    } cases[] = {
        {{}, {100, 200, 800, 600}, {100, 200, 800, 600}},
        {shadow, {100, 200, 800, 600}, {86, 183, 828, 628}},
        {lopsided, {100, 200, 800, 600}, {99, 196, 803, 607}},
        // At the desktop's edge the band reaches past it; the body keeps its place.
        {shadow, {0, 0, 420, 480}, {-14, -17, 448, 508}},
        {lopsided, {10.5, 20.25, 420, 480}, {9.5, 16.25, 423, 487}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.extents.around(c.body), c.window) << c.body;
        EXPECT_EQ(c.extents.inside(c.window), c.body) << c.window;
        EXPECT_EQ(c.extents.around(c.body.size), c.window.size) << c.body;
    }
}

// A window the window manager made smaller than the band still gives a body of no negative size,
// which would otherwise read as its mirror, placed elsewhere.
TEST(FrameExtents, AWindowSmallerThanTheBandHoldsAnEmptyBody) {
    const struct Case {
        Rect window;
        Rect body;
    } cases[] = {
        {{0, 0, 20, 20}, {14, 17, 0, 0}},
        {{0, 0, 28, 100}, {14, 17, 0, 72}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shadow.inside(c.window), c.body) << c.window;
}

} // namespace
} // namespace pelloro
