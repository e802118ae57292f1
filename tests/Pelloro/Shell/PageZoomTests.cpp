/*
 * Checks the two ways a page zoom is produced: next() moves the current zoom by one step of 0.1,
 * and fromStored() turns a JSON value from the settings into a usable zoom. They treat a number
 * outside 0.6 to 2.0 differently: next() lands on the nearer bound, while fromStored() drops the
 * value and gives 1.0.
 */
#include "Pelloro/Shell/PageZoom.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

using namespace pelloro;
using Change = PageZoom::Change;

namespace {

// Comparisons such as < and > are false for a NaN, so a check for "below or above the range" would
// let it through.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

TEST(PageZoom, StepsWithinTheBounds) {
    struct Case {
        Change change;
        double current;
        double expected;
    };
    for (auto [change, current, expected] : {
             // The step is added first and the sum then held to the range: 1.95 + 0.1 is 2.05 and
             // becomes 2.0, 4.0 - 0.1 is 3.9 and becomes 2.0, 0.25 + 0.1 is 0.35 and becomes 0.6.
             Case{Change::zoomIn, 1.0, 1.0 + 0.1},
             Case{Change::zoomOut, 1.0, 1.0 - 0.1},
             Case{Change::actualSize, 1.7, 1.0},
             Case{Change::actualSize, 0.6, 1.0},
             // At a bound the zoom stays there.
             Case{Change::zoomIn, 2.0, 2.0},
             Case{Change::zoomOut, 0.6, 0.6},
             Case{Change::zoomIn, 1.95, 2.0},
             Case{Change::zoomOut, 0.65, 0.6},
             // From outside the range (a stored value), one step lands on the bound.
             Case{Change::zoomOut, 4.0, 2.0},
             Case{Change::zoomIn, 0.3, 0.6},
             Case{Change::zoomIn, 0.25, 0.6},
             // A zoom that is not a number steps from actual size.
             Case{Change::zoomIn, nan, 1.1},
             Case{Change::zoomOut, infinity, 0.9},
             Case{Change::actualSize, nan, 1.0},
         })
        EXPECT_DOUBLE_EQ(PageZoom::next(change, current), expected)
            << static_cast<int>(change) << " from " << current;
}

TEST(PageZoom, RepeatedStepsKeepTheirRoundingError) {
    double zoom = PageZoom::next(Change::zoomIn, PageZoom::next(Change::zoomIn, 1.0));
    // An exact comparison, unlike the table above. This very sum is what gets stored after two
    // steps, and fromStored() must give it back unchanged.
    EXPECT_EQ(zoom, 1.2000000000000002);
    // Back down does not return to exactly 1.0 either; nothing trims the sums.
    zoom = PageZoom::next(Change::zoomOut, PageZoom::next(Change::zoomOut, zoom));
    EXPECT_EQ(zoom, 1.0 + 0.1 + 0.1 - 0.1 - 0.1);
}

TEST(PageZoom, TenStepsUpFromBottomReachTheTop) {
    double zoom = PageZoom::minimum;
    // From 0.6 to 2.0 is 14 steps of 0.1, so 20 passes reach the bound and keep pressing against
    // it. The exact match holds because the bound itself is returned, not a sum close to it.
    for (int i = 0; i < 20; ++i)
        zoom = PageZoom::next(Change::zoomIn, zoom);
    EXPECT_EQ(zoom, PageZoom::maximum);
    for (int i = 0; i < 20; ++i)
        zoom = PageZoom::next(Change::zoomOut, zoom);
    EXPECT_EQ(zoom, PageZoom::minimum);
}

TEST(PageZoom, StoredValue) {
    struct Case {
        const char* name;
        nlohmann::json stored;
        double expected;
    };
    for (const auto& [name, stored, expected] : {
             // A JSON null stands for a setting that was never stored. The library keeps signed,
             // unsigned and floating numbers as separate types, hence a row for each. The range
             // has no tolerance: 2.0000000000000004 is the next double above 2.0 and is already
             // dropped.
             Case{"missing", nullptr, 1.0},
             Case{"stepped", 1.2000000000000002, 1.2000000000000002},
             Case{"whole number", 2, 2.0},
             Case{"unsigned", 2u, 2.0},
             Case{"the menu's lowest", 0.6, 0.6},
             Case{"the menu's highest", 2.0, 2.0},
             // Damage: outside what the menu sets.
             Case{"above the menu", 2.0000000000000004, 1.0},
             Case{"below the menu", 0.5999999999999999, 1.0},
             Case{"far above", 5.0, 1.0},
             Case{"far below", 0.25, 1.0},
             Case{"text", "1.5", 1.0},
             Case{"boolean", true, 1.0},
             Case{"array", nlohmann::json::array({1.5}), 1.0},
             Case{"object", nlohmann::json{{"zoom", 1.5}}, 1.0},
             Case{"zero", 0.0, 1.0},
             Case{"negative", -1.2, 1.0},
             Case{"huge", 1e300, 1.0},
             Case{"huge integer", std::numeric_limits<std::int64_t>::max(), 1.0},
             Case{"tiny", 1e-300, 1.0},
             Case{"not a number", nan, 1.0},
             Case{"infinite", infinity, 1.0},
             Case{"minus infinity", -infinity, 1.0},
         })
        EXPECT_EQ(PageZoom::fromStored(stored), expected) << name;
}

TEST(PageZoom, StoredValueReadFromText) {
    // What a damaged settings file may hold after parsing.
    for (const char* text :
         {"1e308", "-1e308", "18446744073709551615", "\"NaN\"", "[]", "{}", "null", "true"})
        EXPECT_EQ(PageZoom::fromStored(nlohmann::json::parse(text)), 1.0) << text;
    EXPECT_EQ(PageZoom::fromStored(nlohmann::json::parse("1.7")), 1.7);
}

} // namespace
