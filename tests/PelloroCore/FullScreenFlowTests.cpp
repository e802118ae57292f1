/*
 * Checks the state machine that takes a window into full screen and back: floating, entering,
 * fullScreen, leaving, then floating again. enter() and leave() are requests and answer whether
 * they were accepted; didEnter(), didLeave() and the failedTo calls report outcomes and move the
 * flow from whatever mode it is in. The source names who asked and is handed back when the trip
 * ends, with "unknown" standing in when nobody did. One table covers single steps, and the later
 * tests run sequences where state left by one step could spoil the next.
 */
#include "PelloroCore/FullScreenFlow.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

using namespace pelloro;
using Mode = FullScreenFlow::Mode;
using Summon = FullScreenFlow::Summon;

namespace {

// Spells out every field for the failure message, as a mismatch in the table may lie in any of
// them.
std::string describe(const FullScreenFlow& flow) {
    std::ostringstream out;
    out << FullScreenFlow::rawValue(flow.mode) << " source=" << flow.source.value_or("<none>")
        << " panelAfter=" << flow.panelAfter << " attempt=" << flow.attempt;
    return out.str();
}

// These overloads turn the different return types into strings, so that one table column can hold
// the expected result of any operation.
std::string text(bool value) {
    return value ? "true" : "false";
}
std::string text(const FullScreenFlow::Refusal& r) {
    return "refusal(" + r.source + ", " + std::to_string(r.attempt) + ", " + text(r.retry) + ")";
}
std::string text(const FullScreenFlow::Left& l) {
    return "left(" + l.source + ", " + text(l.showPanel) + ")";
}

// A flow spelled as a table row; a null source is none.
struct State {
    // Pointers and plain values keep State usable in constexpr rows; flow() builds the real object
    // with its string at run time.
    Mode mode;
    const char* source;
    bool panelAfter;
    std::int64_t attempt;

    FullScreenFlow flow() const {
        FullScreenFlow result;
        result.mode = mode;
        // Left alone, source stays empty, which the flow treats differently from an empty name.
        if (source)
            result.source = source;
        result.panelAfter = panelAfter;
        result.attempt = attempt;
        return result;
    }
};

// Equal to a default FullScreenFlow: floating, no source, and the panel due to come back.
constexpr State fresh{Mode::floating, nullptr, true, 0};
constexpr State entering1{Mode::entering, "menu", true, 1};
// The second and last try. Its source is still the first request's, since a retry is no new
// request.
constexpr State entering2{Mode::entering, "menu", true, 2};
constexpr State inFullScreen{Mode::fullScreen, nullptr, true, 0};
// panelAfter is false here, so rows starting from it show which operations put it back to true and
// which keep it.
constexpr State leavingEsc{Mode::leaving, "esc", false, 0};

struct Transition {
    const char* name;
    State before;
    // Takes the flow by reference, because a row checks both the returned text and the state left
    // behind.
    std::function<std::string(FullScreenFlow&)> operation;
    State after;
    std::string result;
};

TEST(FullScreenFlow, FollowsTheTransitionTable) {
    auto enter = [](FullScreenFlow& f) { return text(f.enter("keyboard")); };
    auto didEnter = [](FullScreenFlow& f) { return f.didEnter(); };
    // The flag says whether the caller would like another try; the flow grants it just while it is
    // entering with a try left. From entering1 it is granted and the attempt becomes 2, from
    // entering2 it is refused.
    auto retry = [](FullScreenFlow& f) { return text(f.failedToEnter(true)); };
    auto giveUp = [](FullScreenFlow& f) { return text(f.failedToEnter(false)); };
    auto leave = [](FullScreenFlow& f) { return text(f.leave("cmd-w", false)); };
    // willLeave() has no result to check, so a dash fills the column and the row rests on the
    // state after it.
    auto willLeave = [](FullScreenFlow& f) {
        f.willLeave("green button");
        return std::string{"-"};
    };
    auto didLeave = [](FullScreenFlow& f) { return text(f.didLeave()); };
    auto failedToLeave = [](FullScreenFlow& f) { return f.failedToLeave(); };

    // Floating with the panel hidden: shows that enter() sets panelAfter to true again, while a
    // refusal leaves it as it was.
    constexpr State panelKept{Mode::floating, nullptr, false, 0};
    // A refusal reports the attempt that failed, not the next one: from entering1 the result says
    // 1 while the flow already holds 2. didLeave() is the one outcome that keeps attempt, and the
    // next enter() sets it to 1 anyway.
    const std::vector<Transition> table = {
        {"enter from floating", fresh, enter, {Mode::entering, "keyboard", true, 1}, "true"},
        {"enter resets panelAfter", panelKept, enter, {Mode::entering, "keyboard", true, 1}, "true"},
        {"enter while entering", entering1, enter, entering1, "false"},
        {"enter in full screen", inFullScreen, enter, inFullScreen, "false"},
        {"enter while leaving", leavingEsc, enter, leavingEsc, "false"},
        {"didEnter after enter", entering2, didEnter, inFullScreen, "menu"},
        {"didEnter from nowhere", fresh, didEnter, inFullScreen, "unknown"},
        {"didEnter while leaving", leavingEsc, didEnter, {Mode::fullScreen, nullptr, false, 0}, "esc"},
        {"first refusal retries", entering1, retry, entering2, "refusal(menu, 1, true)"},
        {"second refusal gives up", entering2, retry, fresh, "refusal(menu, 2, false)"},
        {"refusal without retry", entering1, giveUp, fresh, "refusal(menu, 1, false)"},
        {"refusal on a new flow", fresh, retry, fresh, "refusal(unknown, 0, false)"},
        {"refusal keeps panelAfter", panelKept, giveUp, panelKept, "refusal(unknown, 0, false)"},
        {"refusal in full screen", inFullScreen, retry, fresh, "refusal(unknown, 0, false)"},
        {"leave from full screen", inFullScreen, leave, {Mode::leaving, "cmd-w", false, 0}, "true"},
        {"leave while floating", fresh, leave, fresh, "false"},
        {"leave while entering", entering1, leave, entering1, "false"},
        {"leave while leaving", leavingEsc, leave, leavingEsc, "false"},
        {"willLeave from full screen",
         inFullScreen,
         willLeave,
         {Mode::leaving, "green button", true, 0},
         "-"},
        {"willLeave keeps a leave", leavingEsc, willLeave, leavingEsc, "-"},
        {"willLeave while floating", fresh, willLeave, fresh, "-"},
        {"didLeave after leave", leavingEsc, didLeave, fresh, "left(esc, false)"},
        {"didLeave from nowhere", inFullScreen, didLeave, fresh, "left(unknown, true)"},
        {"didLeave keeps attempt",
         entering1,
         didLeave,
         {Mode::floating, nullptr, true, 1},
         "left(menu, true)"},
        {"failedToLeave", leavingEsc, failedToLeave, inFullScreen, "esc"},
        {"failedToLeave from floating", fresh, failedToLeave, inFullScreen, "unknown"},
    };
    for (const auto& t : table) {
        FullScreenFlow flow = t.before.flow();
        // The operation must run before the comparison below, which looks at what it did to the
        // same flow.
        EXPECT_EQ(t.operation(flow), t.result) << t.name;
        EXPECT_EQ(flow, t.after.flow()) << t.name << ": " << describe(flow);
    }
}

TEST(FullScreenFlow, StartsFloatingWithThePanelToComeBack) {
    FullScreenFlow flow;
    EXPECT_EQ(flow.mode, Mode::floating);
    EXPECT_EQ(flow.source, std::nullopt);
    EXPECT_TRUE(flow.panelAfter);
    EXPECT_EQ(flow.attempt, 0);
    // The retry rows and the two-try test are written for this limit; a change to it means
    // changing them as well.
    EXPECT_EQ(FullScreenFlow::attempts, 2);
}

// While the window is between two states a show request has to wait. The app counts as a regular
// one in every mode but floating, both transitions included.
TEST(FullScreenFlow, AnswersShowRequestsByMode) {
    const struct {
        Mode mode;
        Summon summon;
        bool regularApp;
    } table[] = {
        {Mode::floating, Summon::panel, false},
        {Mode::entering, Summon::wait, true},
        {Mode::fullScreen, Summon::fullScreenSpace, true},
        {Mode::leaving, Summon::wait, true},
    };
    for (const auto& row : table) {
        FullScreenFlow flow;
        flow.mode = row.mode;
        EXPECT_EQ(flow.summon(), row.summon) << FullScreenFlow::rawValue(row.mode);
        EXPECT_EQ(flow.regularApp(), row.regularApp) << FullScreenFlow::rawValue(row.mode);
    }
}

TEST(FullScreenFlow, GivesOneRequestTwoTries) {
    FullScreenFlow flow;
    // Stops the test if refused, as the steps below mean nothing without a request under way.
    ASSERT_TRUE(flow.enter("menu"));
    // A second request during the transition is turned down and must not use up a try, so attempt
    // stays at 1.
    EXPECT_FALSE(flow.enter("menu"));
    EXPECT_EQ(flow.attempt, 1);

    EXPECT_EQ(flow.failedToEnter(true), (FullScreenFlow::Refusal{"menu", 1, true}));
    // A granted retry stays in entering and keeps the source, so the caller can try again without
    // calling enter().
    EXPECT_EQ(flow.mode, Mode::entering);
    EXPECT_EQ(flow.source, "menu");
    EXPECT_EQ(flow.failedToEnter(true), (FullScreenFlow::Refusal{"menu", 2, false}));
    // Giving up must leave nothing behind: a leftover source or attempt would make this differ
    // from a new flow.
    EXPECT_EQ(flow, FullScreenFlow{});

    // The flow is free again: a new request starts over at attempt 1.
    EXPECT_TRUE(flow.enter("panel button"));
    EXPECT_EQ(flow.attempt, 1);
}

TEST(FullScreenFlow, CarriesTheLeaveRequestToItsEnd) {
    FullScreenFlow flow;
    flow.enter("panel button");
    EXPECT_EQ(flow.didEnter(), "panel button");
    // didEnter() hands the source over and clears it; otherwise a later exit without a request
    // would be credited to whoever entered.
    EXPECT_EQ(flow.source, std::nullopt);

    ASSERT_TRUE(flow.leave("esc", true));
    flow.willLeave("green button"); // the system's own exit must not take over the user's request
    EXPECT_EQ(flow.didLeave(), (FullScreenFlow::Left{"esc", true}));

    flow.enter("menu");
    flow.didEnter();
    flow.leave("cmd-w", false);
    EXPECT_EQ(flow.didLeave(), (FullScreenFlow::Left{"cmd-w", false}));
    // didLeave() returns the false given to leave() and then puts the field back to true.
    EXPECT_TRUE(flow.panelAfter) << "a trip that hid the panel must not hide it after the next one";

    flow.enter("menu");
    flow.didEnter();
    flow.leave("close button", false);
    EXPECT_EQ(flow.failedToLeave(), "close button");
    // The failed exit drops the whole request: source is empty and panelAfter is true again,
    // although leave() had set it to false.
    EXPECT_EQ(flow, inFullScreen.flow());
}

TEST(FullScreenFlow, ReadsModesOnlyFromTheirExactNames) {
    // Each mode must survive the round trip through its name.
    for (auto mode : {Mode::floating, Mode::entering, Mode::fullScreen, Mode::leaving})
        EXPECT_EQ(FullScreenFlow::modeFrom(FullScreenFlow::rawValue(mode)), mode);
    EXPECT_EQ(FullScreenFlow::rawValue(Mode::fullScreen), "fullScreen");
    // Near misses in case, spaces, length and line ends must give no mode rather than the closest
    // one.
    for (const char* raw :
         {"fullscreen", "FullScreen", " fullScreen", "fullScreen ", "", "floating\n", "full"})
        EXPECT_EQ(FullScreenFlow::modeFrom(raw), std::nullopt) << '"' << raw << '"';
    // The length of 9 takes in the NUL after the eight letters. Built from a plain C string, the
    // view would end before it and match.
    EXPECT_EQ(FullScreenFlow::modeFrom(std::string_view("floating\0", 9)), std::nullopt);
}

TEST(FullScreenFlow, NamesTheSourceOfAToggle) {
    // The first flag wins, so the second matters just when the first is false.
    EXPECT_EQ(FullScreenFlow::toggleSource(true, true), "keyboard");
    EXPECT_EQ(FullScreenFlow::toggleSource(true, false), "keyboard");
    EXPECT_EQ(FullScreenFlow::toggleSource(false, true), "menu");
    EXPECT_EQ(FullScreenFlow::toggleSource(false, false), "green button");
}

} // namespace
