/*
 * Checks the timing functions and the two animated drawings without a screen. easeOut and
 * cycleProgress are tested as plain functions, and the expected values for LiveDot's ring are then
 * worked out with easeOut. Drawings go to a RecordingPainter, whose lists are compared afterwards.
 * The view tests resolve a LiveDot or a TurningRing in an Environment, take its one Canvas and
 * call draw with an elapsed time of their choice, so nothing waits for a clock.
 */
#include "Pelloro/Theme/Easing.h"
#include "Pelloro/Theme/LiveDot.h"
#include "Pelloro/Theme/TurningRing.h"
#include "Platform/View/ViewQuery.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace pelloro {
namespace {

using namespace view;

struct Stroke {
    Outline outline;
    Rgba color;
    double width;
    bool round;
};

// Keeps fills and strokes in the order of the calls, so strokes[0] is what was drawn first and
// lies undermost. Gradients leave no record.
class RecordingPainter : public Painter {
public:
    void fillGradient(const Rect&, const std::vector<GradientStop>&, Blend) override {}
    Rect bounds() const override { return {}; }
    void fill(const Outline& outline, Rgba color) override { fills.push_back({outline, color}); }
    void stroke(const Outline& outline, Rgba color, double lineWidth, bool roundCaps) override {
        strokes.push_back({outline, color, lineWidth, roundCaps});
    }
    std::vector<std::pair<Outline, Rgba>> fills;
    std::vector<Stroke> strokes;
};

TEST(Easing, EaseOutEndsAndShape) {
    EXPECT_EQ(easeOut(0), 0);
    EXPECT_EQ(easeOut(1), 1);
    EXPECT_EQ(easeOut(-1), 0);
    EXPECT_EQ(easeOut(2), 1);
    // NaN fails every comparison, so a clamp made of comparisons alone could let it through; it
    // has to come out as 0.
    EXPECT_EQ(easeOut(std::nan("")), 0);
    double previous = 0;
    for (int i = 1; i <= 100; ++i) {
        const double value = easeOut(i / 100.0);
        EXPECT_GE(value, previous);
        previous = value;
    }
    // Ahead of linear all the way: it starts fast and settles.
    EXPECT_GT(easeOut(0.5), 0.5);
    EXPECT_NEAR(easeOut(0.5), 0.68464, 1e-4); // cubic-bezier(0, 0, 0.58, 1) at x = 0.5
}

// Gives how far the current round has come: 2.1 in rounds of 1.4 is one and a half rounds, so 0.5.
// A full round gives 0, not 1.
TEST(Easing, CycleProgressWrapsAndGuards) {
    EXPECT_DOUBLE_EQ(cycleProgress(0.7, 1.4), 0.5);
    EXPECT_NEAR(cycleProgress(2.1, 1.4), 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(cycleProgress(1.4, 1.4), 0);
    // Input with no place in a round gives 0: a negative or infinite time, or a round of length 0.
    EXPECT_EQ(cycleProgress(-3, 1.4), 0);
    EXPECT_EQ(cycleProgress(INFINITY, 1.4), 0);
    EXPECT_EQ(cycleProgress(1e300, 0.9) < 1, true);
    EXPECT_EQ(cycleProgress(1, 0), 0);
}

struct RingCase {
    double elapsed;
    bool active;
    bool pulsing;
    double scale;
    double opacity;
};

TEST(LiveDot, RingOverTime) {
    // Half way through a round of 1.4 the eased value is about 0.685, so the scale is 0.45 + 0.55
    // * 0.685, about 0.827, and the opacity 0.5 * 0.315, about 0.158.
    const double mid = easeOut(0.5);
    const RingCase cases[] = {
        {0, true, true, 0.45, 0.5},
        {0.7, true, true, 0.45 + 0.55 * mid, 0.5 * (1 - mid)},
        {1.4, true, true, 0.45, 0.5}, // the next round starts again from the dot
        {1.4 + 0.7, true, true, 0.45 + 0.55 * mid, 0.5 * (1 - mid)},
        {1.3999999, true, true, 1, 0}, // nearly full size and gone just before it restarts
        {5, true, false, 0.45, 0.5},   // reduce motion: still, around the dot
        {5, false, false, 0.45, 0},    // inactive: no ring
        {5, false, true, 0.45, 0},
    };
    for (const auto& c : cases) {
        const auto ring = LiveDot::ring(c.elapsed, c.active, c.pulsing);
        EXPECT_NEAR(ring.scale, c.scale, 1e-4) << c.elapsed;
        EXPECT_NEAR(ring.opacity, c.opacity, 1e-4) << c.elapsed;
    }
}

TEST(LiveDot, DrawsDotAndScaledRing) {
    RecordingPainter painter;
    LiveDot::draw(painter, Rgba::rgb(0x5E5A52), {1, 0.5});
    ASSERT_EQ(painter.fills.size(), 1u);
    // The dot is 8 wide in a drawing of 18, which leaves 5 on each side; the ring at scale 1 fills
    // the whole 18.
    EXPECT_EQ(painter.fills[0].first.rect, (Rect{5, 5, 8, 8}));
    ASSERT_EQ(painter.strokes.size(), 1u);
    EXPECT_EQ(painter.strokes[0].outline.rect, (Rect{0, 0, 18, 18}));
    EXPECT_DOUBLE_EQ(painter.strokes[0].color.alpha, 0.5);
    EXPECT_EQ(painter.strokes[0].width, 2);

    RecordingPainter still;
    LiveDot::draw(still, Rgba::rgb(0x5E5A52), {0.45, 0});
    EXPECT_TRUE(still.strokes.empty()) << "an invisible ring is not drawn";
    EXPECT_EQ(still.fills.size(), 1u);
}

TEST(LiveDot, PulsesOnlyWhenActiveWithoutReduceMotion) {
    for (bool active : {false, true})
        for (bool reduceMotion : {false, true}) {
            Environment environment;
            environment.reduceMotion = reduceMotion;
            const View dot = resolve(LiveDot{Color::black(), active}, environment);
            auto canvases = all<Canvas>(dot);
            ASSERT_EQ(canvases.size(), 1u);
            EXPECT_EQ(canvases[0]->animates, active && !reduceMotion);
            EXPECT_EQ(canvases[0]->width, 18);
            auto accessibility = allModifiers<Accessibility>(dot);
            ASSERT_EQ(accessibility.size(), 1u);
            EXPECT_TRUE(accessibility[0]->hidden);

            // Long after it came on screen an inactive dot still shows only the dot.
            RecordingPainter painter;
            canvases[0]->draw(painter, 0.3);
            // Reduce motion doesn't matter here: an active dot keeps its ring and only holds it
            // still.
            EXPECT_EQ(painter.strokes.empty(), !active);
        }
}

// One turn takes 0.9, so 0.45 is half a turn and 0.225 a quarter. Whole turns drop out, and the
// angle stays below two pi instead of growing.
TEST(TurningRing, AngleOverTime) {
    EXPECT_DOUBLE_EQ(TurningRing::angle(0), 0);
    EXPECT_NEAR(TurningRing::angle(0.45), std::numbers::pi, 1e-9);
    EXPECT_NEAR(TurningRing::angle(0.9), 0, 1e-9);
    EXPECT_NEAR(TurningRing::angle(0.9 * 10 + 0.225), std::numbers::pi / 2, 1e-9);
    EXPECT_LT(TurningRing::angle(0.8999), 2 * std::numbers::pi);
}

TEST(TurningRing, DrawsFaintTrackAndTurningArc) {
    // Both settings go through the same checks, since this ring keeps turning under reduce motion.
    for (bool reduceMotion : {false, true}) {
        Environment environment;
        environment.reduceMotion = reduceMotion;
        const View ring = resolve(TurningRing{Color::fixed(Rgba::bytes(94, 90, 82)), 14}, environment);
        auto canvases = all<Canvas>(ring);
        ASSERT_EQ(canvases.size(), 1u);
        EXPECT_TRUE(canvases[0]->animates) << "reduce motion does not stop it";
        EXPECT_EQ(canvases[0]->width, 14);
        EXPECT_TRUE(allModifiers<Accessibility>(ring)[0]->hidden);

        RecordingPainter painter;
        canvases[0]->draw(painter, 0.45);
        ASSERT_EQ(painter.strokes.size(), 2u);
        // The track is stroked first and the arc second, so the arc lies on top; the indices rely
        // on that order.
        const auto& track = painter.strokes[0];
        EXPECT_NEAR(track.color.alpha, 0.22, 1e-12);
        EXPECT_EQ(track.outline.trimTo, 1);
        const auto& arc = painter.strokes[1];
        EXPECT_EQ(arc.color, Rgba::bytes(94, 90, 82));
        EXPECT_EQ(arc.outline.trimFrom, 0);
        // The arc covers 0.28 of the circle, about 101 degrees, and turns by its rotation while
        // both trims stay fixed.
        EXPECT_EQ(arc.outline.trimTo, 0.28);
        EXPECT_TRUE(arc.round);
        EXPECT_EQ(arc.width, 2);
        EXPECT_NEAR(arc.outline.rotation, std::numbers::pi, 1e-9);
        EXPECT_EQ(arc.outline.rect, (Rect{0, 0, 14, 14}));
    }
}

} // namespace
} // namespace pelloro
