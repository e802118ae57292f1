/*
 * Checks how a start of the program is turned into what it shows first, and whether the first run
 * counts as done. A table of facts goes through LaunchChoice::decide one row at a time, and single
 * tests then cover the login test, flag matching, a second start beside a running copy, and a
 * declined move. The cases share no state apart from the constant program path, so they can run in
 * any order.
 */
#include "Pelloro/Shell/LaunchChoice.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace pelloro;
using Show = LaunchChoice::Show;

namespace {

constexpr const char* program = "/home/ann/Applications/Pelloro.app/Contents/MacOS/Pelloro";

// Rows are filled by position, and five bools stand side by side: swapping two of them still
// compiles and quietly tests another case. The name becomes part of the test's name, so it must be
// unique and hold only letters, digits or underscores.
struct Row {
    const char* name;
    std::vector<std::string> arguments;
    // The answer the callback gives when asked, not a value that decide reads directly.
    bool atLogin;
    bool updatesItself;
    bool inApplications;
    bool firstRunDone;
    bool showInMenuBar;
    // The second value is expected to be true for a settings or background start, even if
    // firstRunDone was already true, as in SettingsBeatsToggle.
    LaunchChoice expected;
};

class LaunchChoiceRules : public testing::TestWithParam<Row> {};

// Together the rows fix an order: --show, then --settings, then --toggle or --background, then
// login, then the move offer, then the first run, and last the icon. The move offer needs a copy
// that updates itself and is outside Applications. With true, false for those two it wins whether
// or not the first run is done; with false, false the first run or icon rule decides.
TEST_P(LaunchChoiceRules, PicksTheFirstRuleThatApplies) {
    const Row& row = GetParam();
    // Designated initializers must follow the order in which Facts declares its members. The
    // lambda holds row by reference, which is fine because the parameter outlives this call.
    LaunchChoice::Facts facts{.arguments = row.arguments,
                              .launchedAtLogin = [&] { return row.atLogin; },
                              .updatesItself = row.updatesItself,
                              .inApplications = row.inApplications,
                              .firstRunDone = row.firstRunDone,
                              .showInMenuBar = row.showInMenuBar};
    EXPECT_EQ(LaunchChoice::decide(facts), row.expected);
}

// Columns: arguments, at login, updates itself, in Applications, first run done, icon shown.
INSTANTIATE_TEST_SUITE_P(
    Table, LaunchChoiceRules,
    testing::Values(
        Row{"ShowWins", {program, "--show"}, true, true, false, false, false, {Show::panel, false}},
        Row{"ShowBeatsSettings",
            {program, "--settings", "--show"},
            false,
            true,
            true,
            true,
            true,
            {Show::panel, false}},
        Row{"SettingsMarksFirstRun",
            {program, "--settings"},
            false,
            true,
            true,
            false,
            true,
            {Show::settings, true}},
        Row{"SettingsBeatsBackground",
            {program, "--background", "--settings"},
            true,
            true,
            true,
            false,
            true,
            {Show::settings, true}},
        Row{"BackgroundMarksFirstRunAndShowsNothing",
            {program, "--background"},
            false,
            true,
            false,
            false,
            false,
            {Show::nothing, true}},
        Row{"LoginShowsNothingAndLeavesFirstRun",
            {program},
            true,
            true,
            false,
            false,
            false,
            {Show::nothing, false}},
        Row{"NoSelfUpdateFirstRun", {program}, false, false, false, false, true, {Show::firstRun, false}},
        Row{"InApplicationsFirstRun", {program}, false, true, true, false, true, {Show::firstRun, false}},
        Row{"FirstRunDoneIconShown", {program}, false, true, true, true, true, {Show::nothing, false}},
        Row{"FirstRunDoneIconHidden", {program}, false, true, true, true, false, {Show::settings, false}},
        Row{"NoSelfUpdateOutsideIconHidden",
            {program},
            false,
            false,
            false,
            true,
            false,
            {Show::settings, false}},
        Row{"UpdatingCopyOutsideFirstRun",
            {program},
            false,
            true,
            false,
            false,
            true,
            {Show::moveToApplications, false}},
        Row{"UpdatingCopyOutsideFirstRunDone",
            {program},
            false,
            true,
            false,
            true,
            false,
            {Show::moveToApplications, false}},
        // The program path is an argument like any other.
        // A first start with the toggle command has nothing to toggle: it shows the panel.
        Row{"ToggleShowsAtFirstStart",
            {program, "--toggle"},
            true,
            true,
            false,
            false,
            true,
            {Show::panel, false}},
        Row{"SettingsBeatsToggle",
            {program, "--toggle", "--settings"},
            false,
            true,
            true,
            true,
            true,
            {Show::settings, true}},
        Row{"ProgramPathCounts", {"--show"}, false, true, false, false, true, {Show::panel, false}},
        // Only exact matches count.
        Row{"NearMissesDoNotCount",
            {program, "--Show", "--show=1", "-show", " --settings", "--background "},
            false,
            true,
            true,
            true,
            true,
            {Show::nothing, false}},
        Row{"NoArgumentsAtAll", {}, false, true, true, false, true, {Show::firstRun, false}}),
    [](const testing::TestParamInfo<Row>& param) { return std::string(param.param.name); });

// The login question is a callback so that it can be put off until the flags have left the choice
// open; counting the calls shows this, which the returned choice could not.
TEST(LaunchChoice, AsksTheLoginTestOnlyWhenNoFlagDecides) {
    for (const auto* flag : {"--show", "--settings", "--background"}) {
        // Declared inside the loop so that each flag starts from zero and a failure points to one
        // flag.
        int asked = 0;
        LaunchChoice::Facts facts{.arguments = {program, flag}, .launchedAtLogin = [&] {
                                      ++asked;
                                      return true;
                                  }};
        LaunchChoice::decide(facts);
        EXPECT_EQ(asked, 0) << flag;
    }
    // With only the program path no flag decides, so the callback must run, and exactly once: a
    // second call would make this 2.
    int asked = 0;
    LaunchChoice::Facts facts{.arguments = {program}, .launchedAtLogin = [&] {
                                  ++asked;
                                  return false;
                              }};
    LaunchChoice::decide(facts);
    EXPECT_EQ(asked, 1);
}

// The callback is left empty here, so decide has to get by without calling it. firstRunDone is not
// set either, and the expected first run relies on its default being false.
TEST(LaunchChoice, AnUnsetLoginTestCountsAsNoLogin) {
    LaunchChoice::Facts facts{
        .arguments = {program}, .launchedAtLogin = {}, .updatesItself = true, .inApplications = true};
    EXPECT_EQ(LaunchChoice::decide(facts), (LaunchChoice{Show::firstRun, false}));
}

// The flag alone is enough; without it the uptime must be below 180, so 179.999 passes and 180
// does not. NaN compares false with everything, so a plain "less than" rejects it, while a negated
// "not at least" would let it through.
TEST(LaunchChoice, LoginTest) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        bool flag;
        double uptime;
        bool expected;
    };
    // Every element names Case because the loop deduces the list's type from its elements, and
    // bare braces have none.
    for (auto [flag, uptime, expected] : {
             Case{true, 100000, true},   // the autostart entry's flag, long after boot
             Case{false, 0, true},       // just booted: started by hand still counts
             Case{false, 179.999, true}, //
             Case{false, 180, false},    // the limit itself is no longer "less than"
             Case{false, 3600, false},   //
             Case{false, nan, false},    // an unreadable clock is no evidence
             Case{true, nan, true},      //
             Case{false, infinity, false},
         })
        EXPECT_EQ(LaunchChoice::launchedAtLogin(flag, uptime), expected) << flag << " " << uptime;
}

// The flag may stand at any position but must match as a whole: "--login-later" begins with it and
// still does not count.
TEST(LaunchChoice, LoginFlagIsFoundAnywhere) {
    EXPECT_TRUE(LaunchChoice::hasFlag({program, "--verbose", "--login"}, LaunchChoice::loginFlag));
    EXPECT_FALSE(LaunchChoice::hasFlag({program, "--login-later"}, LaunchChoice::loginFlag));
}

// Precedence is --show, --settings, --toggle, as in decide. Without one of these the answer is
// reopen, and --background changes nothing here.
TEST(LaunchChoice, ASecondStartAsksTheRunningCopyByTheSameOrderOfFlags) {
    using Second = LaunchChoice::SecondStart;
    struct Case {
        std::vector<std::string> arguments;
        Second expected;
    };
    for (const auto& [arguments, expected] : std::vector<Case>{
             {{program}, Second::reopen},
             {{program, "--background"}, Second::reopen},
             {{program, "--settings"}, Second::settings},
             {{program, "--show"}, Second::show},
             {{program, "--toggle"}, Second::toggle},
             {{program, "--settings", "--show"}, Second::show},
             {{program, "--toggle", "--settings"}, Second::settings},
             {{program, "--Toggle", "--settings=1"}, Second::reopen},
         })
        EXPECT_EQ(LaunchChoice::secondStart(arguments), expected) << ::testing::PrintToString(arguments);
}

TEST(LaunchChoice, ASecondStartHandsOverOnlyTheFlagsTheRunningCopyReads) {
    // The kept flags stay in the order given, not in order of precedence: --toggle comes before
    // --settings although --settings would win. The parentheses around the expected vector keep
    // the macro from splitting it at the comma.
    EXPECT_EQ(
        LaunchChoice::handedOver({program, "--background", "--toggle", "pelloro-mac://x", "--settings"}),
        (std::vector<std::string>{"--toggle", "--settings"}));
    EXPECT_TRUE(LaunchChoice::handedOver({program, "--login"}).empty());
}

// The argument says whether the first run is done. It matters because decide offers the move in
// both states, so declining can happen in either.
TEST(LaunchChoice, DeclinedMoveLeadsToWelcomeOnlyOnAFirstRun) {
    EXPECT_EQ(LaunchChoice::afterMoveDeclined(false), Show::firstRun);
    // Completed meanwhile (say from the panel): nothing more to show.
    EXPECT_EQ(LaunchChoice::afterMoveDeclined(true), Show::nothing);
}

} // namespace
