/*
 * Pins down the exact words and numbers shown about updates: how long ago the last check was, how
 * far a download has come, and how long until the clock's next minute. Most tests are tables of
 * inputs and expected results run through one loop that prints the failing input. Everything is
 * computed from arguments, with one fixed instant as the present, so no test reads the real clock.
 */
#include "Pelloro/Windows/UpdateWords.h"

#include <gtest/gtest.h>

namespace pelloro {
namespace {

using namespace std::chrono_literals;
using Unit = UpdateWords::Elapsed::Unit;

// 2026-03-02 09:30:20 UTC.
const Date now = std::chrono::sys_days(std::chrono::year(2026) / 3 / 2) + 9h + 30min + 20s;

TEST(UpdateWords, ManualSaysWhatTheCopyCanDoWhereItIs) {
    EXPECT_EQ(
        UpdateWords::manual("1.5", true),
        "Version 1.5 is out, but this copy can’t replace itself where it is. Download it and drag it to "
        "Applications.");
    EXPECT_EQ(UpdateWords::manual("1.5", false),
              "Version 1.5 is out. It installs itself once Pelloro is in your Applications folder.");
}

TEST(UpdateWords, CheckedCountsInTheLargestWholeUnitWithNamedForms) {
    struct Case {
        Seconds ago;
        std::string text;
    };
    // Ages round down to whole units, so 119 s is still 1 minute and 23 h 59 min is 23 hours. A
    // single day, week, month or year back gets a name instead of a number.
    const Case cases[] = {
        {0s, "Checked just now"},
        {59s, "Checked just now"},
        {-3600s, "Checked just now"}, // a check later than now
        {60s, "Checked 1 minute ago"},
        {119s, "Checked 1 minute ago"},
        {59min, "Checked 59 minutes ago"},
        {1h, "Checked 1 hour ago"},
        {23h + 59min, "Checked 23 hours ago"},
        {24h, "Checked yesterday"},
        {48h, "Checked 2 days ago"},
        {7 * 24h, "Checked last week"},
        {21 * 24h, "Checked 3 weeks ago"},
        {31 * 24h, "Checked last month"},
        {400 * 24h, "Checked last year"},
        {800 * 24h, "Checked 2 years ago"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateWords::checked(now - std::chrono::duration_cast<std::chrono::microseconds>(c.ago),
                                       now, "en_US"),
                  c.text)
            << c.ago.count();
}

TEST(UpdateWords, CheckedSpeaksTheUsersLanguage) {
    // The word "Checked" stays English; the locale changes the part after it.
    EXPECT_EQ(UpdateWords::checked(now - 24h, now, "de_DE"), "Checked gestern");
    EXPECT_EQ(UpdateWords::checked(now - 5min, now, "fr_FR"), "Checked il y a 5 minutes");
}

TEST(UpdateWords, TheLargestWholeUnit) {
    struct Case {
        Seconds since;
        UpdateWords::Elapsed elapsed;
    };
    // A month starts at 30 days and a year at 365. At 364 days the result is 11 months, not the 12
    // that dividing by 30 would give.
    const Case cases[] = {
        {60s, {1, Unit::minute}},       {3599s, {59, Unit::minute}},  {3600s, {1, Unit::hour}},
        {86399s, {23, Unit::hour}},     {24h, {1, Unit::day}},        {6 * 24h + 23h, {6, Unit::day}},
        {7 * 24h, {1, Unit::week}},     {29 * 24h, {4, Unit::week}},  {30 * 24h, {1, Unit::month}},
        {364 * 24h, {11, Unit::month}}, {365 * 24h, {1, Unit::year}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateWords::elapsed(c.since), c.elapsed) << c.since.count();
}

TEST(UpdateWords, PercentClampsRoundsAndFollowsTheLocale) {
    struct Case {
        double progress;
        const char* locale;
        std::string text;
    };
    // Values outside 0 to 1 are clamped and NaN counts as 0. German and French put a no-break
    // space before the sign.
    const Case cases[] = {
        {0.42, "en_US", "42%"},       {0.426, "en_US", "43%"},      {0, "en_US", "0%"},
        {-0.5, "en_US", "0%"},        {1.5, "en_US", "100%"},       {std::nan(""), "en_US", "0%"},
        {0.42, "de_DE", "42\u00a0%"}, {0.42, "fr_FR", "42\u00a0%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateWords::percent(c.progress, c.locale), c.text) << c.progress << " " << c.locale;
}

TEST(UpdateWords, TheNextMinuteStartsOnTheCalendarsMinute) {
    EXPECT_EQ(UpdateWords::untilNextMinute(now), 40s);
    const Date onTheMinute = std::chrono::floor<std::chrono::minutes>(now);
    // Exactly on the minute the wait is a full 60 s, not 0, so a timer set from it doesn't fire
    // again at once.
    EXPECT_EQ(UpdateWords::untilNextMinute(onTheMinute), 60s);
    EXPECT_EQ(UpdateWords::untilNextMinute(onTheMinute + 59'999'999us), 1us);
}

} // namespace
} // namespace pelloro
