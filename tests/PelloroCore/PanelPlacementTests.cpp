/*
 * Checks where a panel goes on a screen and how its place is stored. frameFor uses a saved frame,
 * together with the screen it was saved on, to choose a frame for the visible area, and falls back
 * to firstFrame when nothing usable is saved. clamp brings a rectangle inside given bounds. encode
 * and decode carry a placement to JSON and back, refusing numbers and shapes outside the stored
 * form. Coordinates grow upwards, so a larger y is nearer the top, and origins are lower left
 * corners.
 */
#include "PelloroCore/PanelPlacement.h"

#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

using namespace pelloro;

namespace {

constexpr Size defaultSize{1040, 720};
constexpr Size minSize{420, 480};
// With the default size this leaves 400 of spare width and 155 of spare height, the numbers behind
// many results below.
const Rect laptop{0, 0, 1440, 875};

struct FrameCase {
    const char* name;
    std::optional<PanelPlacement> saved;
    Rect visible;
    Rect expected;
};

// On the same screen the origin is kept and then moved as little as needed to fit. On another
// screen the panel keeps its share of the spare room: x 200 of 1440 - 1040 = 400 spare is one
// half, and half of 2560 - 1040 = 1520 gives 760. The share is limited to 0 to 1, and is one half
// when the old screen had no room to spare, as with a height of 720 on 720, which gives 347.5.
TEST(PanelPlacement, ChoosesTheFrameForTheTargetScreen) {
    const Rect wide{0, 0, 2560, 1415};
    // As large as wide but with its origin elsewhere, so a share measured without first
    // subtracting the screen's origin would come out wrong.
    const Rect external{1440, -200, 2560, 1415};
    // The share comes from the saved width before it grows to the minimum: 570 / (1440 - 300) is
    // one half, and half of 2560 - 420 gives 1070. Dividing by the room left at width 420 would
    // give about 0.56 instead. A negative size is turned round first: x 1240 with width -1040 is
    // the frame from 200 to 1240.
    const FrameCase table[] = {
        {"nothing saved: first frame", std::nullopt, laptop, {200, 116, 1040, 720}},
        {"zero-width frame is ignored",
         PanelPlacement{{10, 10, 0, 600}, laptop},
         laptop,
         {200, 116, 1040, 720}},
        {"zero-height screen is ignored",
         PanelPlacement{{10, 10, 800, 600}, {0, 0, 1440, 0}},
         laptop,
         {200, 116, 1040, 720}},
        {"same screen keeps the origin",
         PanelPlacement{{300, 50, 800, 600}, laptop},
         laptop,
         {300, 50, 800, 600}},
        {"same screen, sticking out: moved back",
         PanelPlacement{{1500, 50, 800, 600}, laptop},
         laptop,
         {640, 50, 800, 600}},
        {"same screen, below the bottom: moved up",
         PanelPlacement{{100, -300, 800, 600}, laptop},
         laptop,
         {100, 0, 800, 600}},
        {"same screen keeps fractions unrounded",
         PanelPlacement{{100.25, 50.5, 800.5, 600}, laptop},
         laptop,
         {100.25, 50.5, 800.5, 600}},
        {"too narrow comes back at the minimum",
         PanelPlacement{{100, 100, 300, 400}, laptop},
         laptop,
         {100, 100, 420, 480}},
        {"larger than the screen is shrunk",
         PanelPlacement{{0, 0, 3000, 2000}, laptop},
         laptop,
         {0, 0, 1440, 875}},
        {"other screen: centre stays centre",
         PanelPlacement{{200, 0, 1040, 720}, {0, 0, 1440, 720}},
         wide,
         {760, 347.5, 1040, 720}},
        {"other screen: flush right stays flush right",
         PanelPlacement{{400, 0, 1040, 720}, {0, 0, 1440, 720}},
         wide,
         {1520, 347.5, 1040, 720}},
        {"other screen: flush top stays flush top",
         PanelPlacement{{0, 155, 1040, 720}, laptop},
         wide,
         {0, 695, 1040, 720}},
        {"other screen: offset screens",
         PanelPlacement{{1440 + 760, -200 + 695, 1040, 720}, external},
         laptop,
         {200, 155, 1040, 720}},
        {"other screen: wider than its screen is centred",
         PanelPlacement{{-100, 0, 1600, 720}, laptop},
         wide,
         {480, 0, 1600, 720}},
        {"other screen: shrunk to a small screen",
         PanelPlacement{{-100, 0, 1600, 720}, laptop},
         {0, 0, 1000, 600},
         {0, 0, 1000, 600}},
        {"other screen: off its old screen is limited to the edge",
         PanelPlacement{{-5000, 9000, 800, 600}, laptop},
         wide,
         {0, 815, 800, 600}},
        {"other screen: the fraction uses the saved width, not the new one",
         PanelPlacement{{570, 0, 300, 400}, {0, 0, 1440, 875}},
         wide,
         {1070, 0, 420, 480}},
        {"negative sizes read as their mirror",
         PanelPlacement{{1240, 720, -1040, -720}, {0, 0, 1440, 875}},
         wide,
         {760, 0, 1040, 720}},
    };
    for (const auto& c : table)
        EXPECT_EQ(PanelPlacement::frameFor(c.saved, c.visible, defaultSize, minSize), c.expected) << c.name;
}

TEST(PanelPlacement, KeepsAbsurdStoredValuesOnScreen) {
    // Values that decode (finite numbers) but overflow on the way must still give a frame on screen.
    constexpr double big = std::numeric_limits<double>::max();
    // In the first row the frame's distance from its screen is -max minus max, which overflows to
    // minus infinity. In the third, the same overflow happens with plenty of spare room. The last
    // row has a tiny screen that its frame fills exactly, so there is no spare room to divide by.
    const PanelPlacement table[] = {
        {{-big, -big, big, big}, {big, big, big, big}},
        {{big, big, -big, -big}, {-big, -big, big, big}},
        {{big, -big, 1, 1}, {-big, big, big, big}},
        {{0, 0, 1e-300, 1e-300}, {0, 0, 1e-300, 1e-300}},
    };
    for (const auto& saved : table) {
        Rect frame = PanelPlacement::frameFor(saved, laptop, defaultSize, minSize);
        // No exact place is expected for such values, just a finite frame within all four edges. A
        // NaN edge would fail the comparisons too, since it compares false with everything.
        EXPECT_TRUE(frame.isFinite()) << frame;
        EXPECT_GE(frame.minX(), laptop.minX()) << frame;
        EXPECT_GE(frame.minY(), laptop.minY()) << frame;
        EXPECT_LE(frame.maxX(), laptop.maxX()) << frame;
        EXPECT_LE(frame.maxY(), laptop.maxY()) << frame;
    }
}

// The panel is centred across, and the gap above it is a quarter of the spare height, at most 160.
// On the laptop 155 / 4 = 38.75, so y is 155 - 38.75 = 116.25 and becomes 116. On the tall screen
// 695 / 4 = 173.75 is cut to 160, so y is 25 + 695 - 160 = 560. The origin is rounded and the size
// is not.
TEST(PanelPlacement, PlacesTheFirstFrameNearTheTopCentre) {
    const struct {
        const char* name;
        Rect visible;
        Size size;
        Rect expected;
    } table[] = {
        {"laptop: gap 38.75, y 116.25 rounds down", laptop, defaultSize, {200, 116, 1040, 720}},
        {"tall screen: the gap stops at 160", {0, 25, 2560, 1415}, defaultSize, {760, 560, 1040, 720}},
        {"screen below the minimum: all of it", {0, 0, 400, 300}, defaultSize, {0, 0, 400, 300}},
        {"small size grows to the minimum", laptop, {100, 100}, {510, 296, 420, 480}},
        {"x half rounds away from zero", {0, 0, 1441, 875}, defaultSize, {201, 116, 1040, 720}},
        {"negative x half rounds away from zero",
         {-1441, 0, 1440, 875},
         {1041, 720},
         {-1242, 116, 1041, 720}},
        {"negative y half rounds away from zero", {0, -3, 1440, 722}, defaultSize, {200, -2, 1040, 720}},
        {"y half rounds up", {0, 0, 1440, 722}, defaultSize, {200, 2, 1040, 720}},
        {"size is not rounded", laptop, {1040.5, 720.25}, {200, 116, 1040.5, 720.25}},
    };
    for (const auto& row : table)
        EXPECT_EQ(PanelPlacement::firstFrame(row.visible, row.size, minSize), row.expected) << row.name;
}

// A rectangle that fits is moved without resizing: x 1400 with width 200 goes to 1440 - 200 =
// 1240. One that is too large is cut to the bounds on that axis alone, and negative sizes are
// turned round first.
TEST(PanelPlacement, ClampsIntoTheBounds) {
    const struct {
        Rect rect;
        Rect expected;
    } table[] = {
        {{100, 100, 200, 200}, {100, 100, 200, 200}},   {{1400, 800, 200, 200}, {1240, 675, 200, 200}},
        {{-50, -50, 200, 200}, {0, 0, 200, 200}},       {{-50, 100, 2000, 200}, {0, 100, 1440, 200}},
        {{300, 300, -200, -200}, {100, 100, 200, 200}}, {{0, 0, 3000, 3000}, {0, 0, 1440, 875}},
    };
    for (const auto& row : table)
        EXPECT_EQ(PanelPlacement::clamp(row.rect, laptop), row.expected) << row.rect;
}

TEST(PanelPlacement, WritesTheStoredForm) {
    PanelPlacement placement{{200, 116, 1040, 720}, laptop};
    auto bytes = placement.encode();
    ASSERT_TRUE(bytes);
    // Comparing parsed values leaves key order and spacing free.
    EXPECT_EQ(nlohmann::json::parse(*bytes), nlohmann::json::parse(R"({"frame": [[200, 116], [1040, 720]],
                                                                        "screen": [[0, 0], [1440, 875]]})"));
    // Needed as well because 200 and 200.0 are equal once parsed; whole numbers must be written
    // without a fraction.
    EXPECT_EQ(bytes->find(".0"), std::string::npos) << *bytes;
}

// Values must come back as the same doubles, including ones that need many digits. The literal
// 9007199254740993.0 is already rounded to 9007199254740992 by the compiler, as a double cannot
// hold it, and -0.0 compares equal to 0.0, so a lost sign would not show here.
TEST(PanelPlacement, SurvivesARoundTrip) {
    const PanelPlacement table[] = {
        {{200, 116, 1040, 720}, laptop},
        {{-1234.5, 0.1, 1040.333333333333, 1e-7}, {-2560, -1440, 2560, 1415}},
        {{1e300, -1e300, 9007199254740993.0, -0.0}, {std::numeric_limits<double>::max(), 0, 0, 0}},
    };
    for (const auto& placement : table) {
        auto bytes = placement.encode();
        ASSERT_TRUE(bytes);
        EXPECT_EQ(PanelPlacement::decode(*bytes), placement) << *bytes;
    }
}

// JSON has no infinity or NaN, so one such number in the frame or the screen makes encode give
// nothing rather than a partial text.
TEST(PanelPlacement, WritesNothingForValuesJSONCannotCarry) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // The extra parentheses keep the macro from splitting its argument at the commas inside the
    // braces.
    EXPECT_EQ((PanelPlacement{{0, 0, inf, 720}, laptop}.encode()), std::nullopt);
    EXPECT_EQ((PanelPlacement{{0, 0, 100, 720}, {nan, 0, 1, 1}}.encode()), std::nullopt);
    EXPECT_EQ((PanelPlacement{{-inf, 0, 100, 720}, laptop}.encode()), std::nullopt);
}

// The shape is strict: two pairs of numbers under each of the two keys, with no texts, nulls,
// booleans, extra nesting or third elements. What may vary is key order, surrounding spaces,
// unknown members and the spelling of a number, so 2e2 reads as 200. A number too large for a
// double, like 1e400, refuses the whole text.
TEST(PanelPlacement, ReadsOnlyTheStoredForm) {
    const std::optional<PanelPlacement> example = PanelPlacement{{200, 116, 1040, 720}, laptop};
    const struct {
        const char* json;
        std::optional<PanelPlacement> expected;
    } table[] = {
        {R"({"frame":[[200,116],[1040,720]],"screen":[[0,0],[1440,875]]})", example},
        {R"({"screen":[[0,0],[1440,875]],"frame":[[200.0,116.0],[1040,720]]})", example},
        {R"( {"frame":[[200,116],[1040,720]],"screen":[[0,0],[1440,875]],"display":"DP-1"} )", example},
        {R"({"frame":[[2e2,1.16E2],[1040,720]],"screen":[[-0,0],[1440,875]]})", example},
        {R"({"frame":[[200,116],[1040,720]]})", std::nullopt},
        {R"({"screen":[[0,0],[1440,875]]})", std::nullopt},
        {R"({})", std::nullopt},
        {R"({"frame":[[[200,116]],[1040,720]],"screen":[[0,0],[1440,875]]})", std::nullopt},
        {R"({"frame":[[[200],116],[1040,720]],"screen":[[0,0],[1440,875]]})", std::nullopt},
        {R"({"frame":[[200,116],[1040,720]],"screen":[[0,0],[1440,"875"]]})", std::nullopt},
        {R"({"frame":[[200,116],[1040,720]],"screen":[[0,0],[1440,null]]})", std::nullopt},
        {R"({"frame":[[200,true],[1040,720]],"screen":[[0,0],[1440,875]]})", std::nullopt},
        {R"({"frame":[200,116,1040,720],"screen":[[0,0],[1440,875]]})", std::nullopt},
        {R"({"frame":[[200,116]],"screen":[[0,0],[1440,875]]})", std::nullopt},
        {R"({"frame":[[200,116],[1040]],"screen":[[0,0],[1440,875]]})", std::nullopt},
        {R"({"frame":[[200,116,0],[1040,720]],"screen":[[0,0],[1440,875]]})", std::nullopt},
        {R"({"frame":{"x":200,"y":116,"width":1040,"height":720},"screen":[[0,0],[1440,875]]})",
         std::nullopt},
        {R"({"frame":[[1e400,116],[1040,720]],"screen":[[0,0],[1440,875]]})", std::nullopt},
        {R"({"frame":[[-1e400,116],[1040,720]],"screen":[[0,0],[1440,875]]})", std::nullopt},
        {R"({"frame":[[NaN,116],[1040,720]],"screen":[[0,0],[1440,875]]})", std::nullopt},
        {R"([{"frame":[[200,116],[1040,720]],"screen":[[0,0],[1440,875]]}])", std::nullopt},
        {R"({"frame":[[200,116],[1040,720]],"screen":[[0,0],[1440,875]]} trailing)", std::nullopt},
        {R"({"frame":[[200,116],[1040,720]],"screen":[[0,0],[1440,875]])", std::nullopt},
        {"null", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : table)
        EXPECT_EQ(PanelPlacement::decode(row.json), row.expected) << row.json;
}

// Integers past the 64-bit range must be read as doubles, not refused or wrapped round.
TEST(PanelPlacement, ReadsHugeIntegersAsNumbers) {
    auto placement =
        PanelPlacement::decode(R"({"frame":[[18446744073709551615,-9223372036854775808],[1e308,720]],)"
                               R"("screen":[[123456789012345678901234567890,0],[1440,875]]})");
    ASSERT_TRUE(placement);
    // The literal is rounded to the nearest double, 2^64, just as the stored digits are, so exact
    // comparison works.
    EXPECT_EQ(placement->frame.origin.x, 18446744073709551615.0);
    EXPECT_EQ(placement->screen.origin.x, 123456789012345678901234567890.0);
    EXPECT_TRUE(PanelPlacement::frameFor(placement, laptop, defaultSize, minSize).isFinite());
}

// The first text has balanced brackets and fails as a frame; the second is never closed. Reading
// that recursed once per bracket would need 200,000 nested calls.
TEST(PanelPlacement, RefusesDeepNestingWithoutOverflowingTheStack) {
    std::string deep(200000, '[');
    deep += std::string(200000, ']');
    EXPECT_EQ(PanelPlacement::decode(R"({"frame":)" + deep + R"(,"screen":[[0,0],[1,1]]})"), std::nullopt);
    EXPECT_EQ(PanelPlacement::decode(std::string(200000, '[')), std::nullopt);
}

} // namespace
