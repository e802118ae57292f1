/*
 * Checks the choice ShowCheck::next makes from a visible flag and an attempt number: visible is
 * done at each attempt tried, while not visible is retried at attempts 0 and 1 and given up from 2
 * on.
 */
#include "PelloroCore/ShowCheck.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

using namespace pelloro;
using Next = ShowCheck::Next;

namespace {

TEST(ShowCheck, RetriesTwiceThenGivesUp) {
    // The largest attempt shows that next doesn't overflow into another answer.
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    const struct {
        bool visible;
        std::int64_t attempt;
        Next expected;
    } table[] = {
        {true, 0, Next::done},    {true, 2, Next::done},       {true, most, Next::done},
        {false, 0, Next::retry},  {false, 1, Next::retry},     {false, 2, Next::giveUp},
        {false, 3, Next::giveUp}, {false, most, Next::giveUp},
    };
    for (const auto& row : table)
        EXPECT_EQ(ShowCheck::next(row.visible, row.attempt), row.expected)
            << row.visible << ", " << row.attempt;
    EXPECT_EQ(ShowCheck::retries, 2);
    EXPECT_EQ(ShowCheck::delay.count(), 0.35);
}

} // namespace
