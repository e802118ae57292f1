/*
 * Checks how dates are written and read as internet timestamps. Writing gives UTC with a Z, either
 * in whole seconds or with three fraction digits. Reading has two levels: parseWholeSeconds()
 * takes just the whole-second UTC form, and parse() also takes fractions and numeric offsets. Both
 * refuse impossible dates and loose spellings, and what is written must read back as the same
 * instant.
 */
#include "PelloroCore/InternetDate.h"

#include <gtest/gtest.h>

using namespace pelloro;
using namespace std::chrono;

namespace {

// Builds the expected instants by calendar arithmetic, without the formatter or parser under test.
Date utc(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms = 0) {
    return Date{sys_days{year{y} / month{mo} / day{d}}} + hours{h} + minutes{mi} + seconds{s} +
           milliseconds{ms};
}

TEST(InternetDate, FormatsWholeSecondsInUtc) {
    // The 999 milliseconds are cut, not rounded up to second 6.
    EXPECT_EQ(InternetDate::format(utc(2026, 3, 1, 9, 30, 5, 999)), "2026-03-01T09:30:05Z");
    EXPECT_EQ(InternetDate::formatWithFractions(utc(2026, 3, 1, 9, 30, 5, 42)), "2026-03-01T09:30:05.042Z");
    // Half a second before 1970 is a negative count. It must go down to 23:59:59; cutting toward
    // zero would give midnight of 1970.
    EXPECT_EQ(InternetDate::format(utc(1969, 12, 31, 23, 59, 59, 500)), "1969-12-31T23:59:59Z");
}

struct Case {
    const char* text;
    // No value means refused. Where both columns hold a date, the two parsers must agree.
    std::optional<Date> strict;  // parseWholeSeconds
    std::optional<Date> service; // parse
};

TEST(InternetDate, ReadsEachFormExactly) {
    // An offset is subtracted to reach UTC: 04:00:00.5 at -05:30 is 09:30:00.5. Leap days are
    // checked against the year, so 29 February passes for 2024 and fails for 2023.
    const Case cases[] = {
        {"2026-03-01T09:30:00Z", utc(2026, 3, 1, 9, 30, 0), utc(2026, 3, 1, 9, 30, 0)},
        {"2026-03-01T09:30:00.250Z", std::nullopt, utc(2026, 3, 1, 9, 30, 0, 250)},
        {"2026-03-01T10:30:00+01:00", std::nullopt, utc(2026, 3, 1, 9, 30, 0)},
        {"2026-03-01T04:00:00.5-05:30", std::nullopt, utc(2026, 3, 1, 9, 30, 0, 500)},
        {"2024-02-29T00:00:00Z", utc(2024, 2, 29, 0, 0, 0), utc(2024, 2, 29, 0, 0, 0)},
        {"9999-12-31T23:59:59Z", utc(9999, 12, 31, 23, 59, 59), utc(9999, 12, 31, 23, 59, 59)},
        {"2023-02-29T00:00:00Z", std::nullopt, std::nullopt},
        {"2026-13-01T00:00:00Z", std::nullopt, std::nullopt},
        {"2026-03-01T24:00:00Z", std::nullopt, std::nullopt},
        {"2026-03-01T09:60:00Z", std::nullopt, std::nullopt},
        {"2026-03-01T09:30:60Z", std::nullopt, std::nullopt},
        {"2026-03-01 09:30:00Z", std::nullopt, std::nullopt},
        {"2026-03-01T09:30:00", std::nullopt, std::nullopt},
        {"2026-03-01T09:30:00z", std::nullopt, std::nullopt},
        {"2026-03-01T09:30:00.Z", std::nullopt, std::nullopt},
        {"2026-03-01T09:30:00+0100", std::nullopt, std::nullopt},
        {"2026-03-01T09:30:00+24:00", std::nullopt, std::nullopt},
        {"2026-03-01T09:30:00ZZ", std::nullopt, std::nullopt},
        {"+2026-03-01T09:30:00Z", std::nullopt, std::nullopt},
        {"26-03-01T09:30:00Z", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InternetDate::parseWholeSeconds(c.text), c.strict) << c.text;
        EXPECT_EQ(InternetDate::parse(c.text), c.service) << c.text;
    }
}

// Digits past the sixth are dropped: .123456789 gives 123456 microseconds, where rounding would
// give 123457.
TEST(InternetDate, KeepsMicrosecondsOfLongFractions) {
    EXPECT_EQ(InternetDate::parse("2026-03-01T09:30:00.123456789Z"),
              utc(2026, 3, 1, 9, 30, 0) + microseconds{123456});
}

TEST(InternetDate, WrittenFormReadsBack) {
    // A whole second, since format() would lose any fraction and the comparison would fail.
    auto when = utc(2031, 7, 4, 12, 1, 2);
    EXPECT_EQ(InternetDate::parseWholeSeconds(InternetDate::format(when)), when);
    // Seven milliseconds are written as .007, so lost zero padding would read back as 700.
    EXPECT_EQ(InternetDate::parse(InternetDate::formatWithFractions(when + milliseconds{7})),
              when + milliseconds{7});
}

} // namespace
