/*
 * Checks when to ask for the live version and what to do with the answer. shouldAsk compares the
 * time since the last ask with a wait set by the Moment; liveVersion then extracts a version from
 * the service's reply, and PageState::fromScriptResult reads what the page says about itself.
 * decide brings the two together and answers current, wait, reload or unknown. Doubtful input
 * leads away from a reload throughout: an unreadable version gives unknown, and an unclear busy
 * flag counts as busy.
 */
#include "PelloroCore/PageUpdate.h"

#include <gtest/gtest.h>

using namespace pelloro;
using namespace std::chrono_literals;
using PageUpdate::Decision;
using PageUpdate::Moment;
using PageUpdate::PageState;

namespace {

const std::string fullVersion = "3f9c2a1b7d4e5f60718293a4b5c6d7e8f9012345"; // 40 characters
// Differs from fullVersion in its first character, so neither can pass as a short form of the
// other.
const std::string otherVersion = "9a8b7c6d5e4f30211203948576a6b5c4d3e2f1a0";

// Turns a decision into text for failure messages, with the reason included for wait.
std::string describe(const Decision& decision) {
    switch (decision.kind()) {
    case Decision::Kind::wait:
        return "wait(" + decision.reason() + ")";
    case Decision::Kind::current:
        return "current";
    case Decision::Kind::reload:
        return "reload";
    case Decision::Kind::unknown:
        return "unknown";
    }
    // Reached if kind() holds a value outside the cases above; without it the function could end
    // with no return value.
    return "?";
}

TEST(PageUpdate, MomentNamesRoundTrip) {
    const std::pair<Moment, std::string_view> names[] = {{Moment::hidden, "hidden"},
                                                         {Moment::wake, "wake"},
                                                         {Moment::online, "online"},
                                                         {Moment::hourly, "hourly"}};
    for (const auto& [moment, raw] : names) {
        EXPECT_EQ(PageUpdate::rawValue(moment), raw);
        EXPECT_EQ(PageUpdate::momentFromRawValue(raw), moment);
    }
    // Names are matched by exact case.
    EXPECT_EQ(PageUpdate::momentFromRawValue("Hidden"), std::nullopt);
}

// Hidden needs 600 seconds since the last ask, wake and online need 60, and hourly needs none. The
// limit itself counts as enough: 599.999 seconds is too soon for hidden, 600 is not. With no
// earlier ask, every moment may ask.
TEST(PageUpdate, AsksWhenEnoughTimeHasPassedForTheMoment) {
    struct Case {
        Moment moment;
        std::optional<double> secondsSinceLastAsk; // none: never asked
        bool ask;
    };
    const Case cases[] = {
        {Moment::hidden, 599, false},
        {Moment::hidden, 599.999, false},
        {Moment::hidden, 600, true},
        {Moment::wake, 59, false},
        {Moment::wake, 60, true},
        {Moment::online, 59.5, false},
        {Moment::online, 60, true},
        {Moment::hourly, 1, true},
        {Moment::hourly, 0, true},
        {Moment::hidden, std::nullopt, true},
        {Moment::wake, std::nullopt, true},
        {Moment::online, std::nullopt, true},
        {Moment::hourly, std::nullopt, true},
        // A clock that went backwards is no reason to ask early.
        {Moment::hidden, -5000, false},
        {Moment::wake, -1, false},
        {Moment::hourly, -1, true},
    };
    // Far enough from zero that each earlier time stays positive. Negative seconds put the last
    // ask in the future: -5000 gives 1,005,000, which is later than now.
    const PageUpdate::Instant now{1'000'000.0};
    for (const auto& c : cases) {
        std::optional<PageUpdate::Instant> last;
        if (c.secondsSinceLastAsk)
            last = now - PageUpdate::Instant(*c.secondsSinceLastAsk);
        EXPECT_EQ(PageUpdate::shouldAsk(c.moment, last, now), c.ask)
            << PageUpdate::rawValue(c.moment) << " after " << c.secondsSinceLastAsk.value_or(-1);
    }
}

TEST(PageUpdate, AsksOnCalendarDatesToo) {
    Date now = Date{std::chrono::sys_days{std::chrono::year{2026} / 3 / 1}};
    EXPECT_FALSE(PageUpdate::shouldAsk(Moment::hidden, now - 599s, now));
    EXPECT_TRUE(PageUpdate::shouldAsk(Moment::hidden, now - 600s, now));
    // The empty optional spells out Date because a bare nullopt would not say which kind of time
    // is meant.
    EXPECT_TRUE(PageUpdate::shouldAsk(Moment::wake, std::optional<Date>(), now));
}

// A version must be a JSON text of at least seven characters, found under "version" in an object.
// "abcdef" is one short, and the number 1234567 is refused despite its seven digits. The accented
// cases show that the content is not limited to hex digits.
TEST(PageUpdate, ReadsTheLiveVersionFromTheServiceAnswer) {
    struct Case {
        std::string body;
        std::optional<std::string> version;
    };
    const std::string e = "e\xcc\x81"; // e and a combining acute: one character, three bytes
    // Six accented letters take 18 bytes, so a check on byte length would wrongly let them
    // through.
    const Case cases[] = {
        {R"({"version":"abcdefg"})", "abcdefg"},
        {R"({"version":")" + fullVersion + R"(","built":"2026-03-01"})", fullVersion},
        {R"({"version":"abcdef"})", std::nullopt},
        {R"({"version":"local"})", std::nullopt},
        {R"({"version":""})", std::nullopt},
        {R"({"version":1234567})", std::nullopt},
        {R"({"version":null})", std::nullopt},
        {R"({"release":"abcdefg"})", std::nullopt},
        {R"(["abcdefg"])", std::nullopt},
        {R"("abcdefg")", std::nullopt},
        {"<html>502 Bad Gateway</html>", std::nullopt},
        {"", std::nullopt},
        {R"({"version":"abcdefg")", std::nullopt},
        // Characters, not bytes: seven accented letters count, six do not.
        {R"({"version":")" + e + e + e + e + e + e + e + R"("})", e + e + e + e + e + e + e},
        {R"({"version":")" + e + e + e + e + e + e + R"("})", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PageUpdate::liveVersion(c.body), c.version) << c.body;
}

// The order of the checks shows where several apply. A missing or short version on either side
// gives unknown, even when the user is busy. Matching versions give current, whatever the path or
// busy flag. After that, busy gives wait with "writing", also outside the inbox, and then a path
// outside the inbox gives the other wait. Reload is what remains.
TEST(PageUpdate, DecidesFromThePageAndTheLiveVersion) {
    struct Case {
        PageState page;
        std::optional<std::string> live;
        Decision expected;
    };
    // "local" is the beginning of "localhost-build", so comparing beginnings alone would call them
    // the same; its five characters rule it out first. For paths, /inbox and anything below it
    // such as /inbox/thread/42 count as the inbox, but /inboxes and /Inbox do not.
    const Case cases[] = {
        {{fullVersion, "/settings", true}, fullVersion.substr(0, 7), Decision::current()},
        {{fullVersion.substr(0, 7), "/settings", true}, fullVersion, Decision::current()},
        {{fullVersion, "/inbox", false}, fullVersion, Decision::current()},
        {{fullVersion, "/inbox", true}, otherVersion, Decision::wait("writing")},
        {{fullVersion, "/settings", true}, otherVersion, Decision::wait("writing")},
        {{fullVersion, "/inbox", false}, otherVersion, Decision::reload()},
        {{fullVersion, "/inbox/thread/42", false}, otherVersion, Decision::reload()},
        {{fullVersion, "/inboxes", false}, otherVersion, Decision::wait("not in the inbox")},
        {{fullVersion, "/settings", false}, otherVersion, Decision::wait("not in the inbox")},
        {{fullVersion, "", false}, otherVersion, Decision::wait("not in the inbox")},
        {{fullVersion, "/Inbox", false}, otherVersion, Decision::wait("not in the inbox")},
        {{std::nullopt, "/inbox", false}, otherVersion, Decision::unknown()},
        {{std::nullopt, "/settings", true}, otherVersion, Decision::unknown()},
        {{fullVersion, "/inbox", false}, std::nullopt, Decision::unknown()},
        {{"abcdef", "/inbox", false}, otherVersion, Decision::unknown()},
        {{fullVersion, "/inbox", false}, "local", Decision::unknown()},
        {{"local", "/inbox", false}, "localhost-build", Decision::unknown()},
        {{"", "/inbox", false}, otherVersion, Decision::unknown()},
    };
    for (const auto& c : cases) {
        auto got = PageUpdate::decide(c.page, c.live);
        EXPECT_EQ(got, c.expected) << c.page.version.value_or("(none)") << " at " << c.page.path << " vs "
                                   << c.live.value_or("(none)") << ": got " << describe(got);
    }
}

// Either side may be the shortened one. The match must start at the first character, so finding
// abc1234 inside xabc1234 is not enough.
TEST(PageUpdate, SameMeansOneBeginsWithTheOther) {
    EXPECT_TRUE(PageUpdate::same("abc1234", "abc1234ffff"));
    EXPECT_TRUE(PageUpdate::same("abc1234ffff", "abc1234"));
    EXPECT_TRUE(PageUpdate::same("abc1234", "abc1234"));
    EXPECT_FALSE(PageUpdate::same("abc1234", "abc1235"));
    EXPECT_FALSE(PageUpdate::same("xabc1234", "abc1234"));
}

TEST(PageUpdate, DecisionsCompareByKindAndReason) {
    EXPECT_EQ(Decision::wait("writing"), Decision::wait("writing"));
    EXPECT_NE(Decision::wait("writing"), Decision::wait("not in the inbox"));
    // An empty reason does not make a wait equal to another kind.
    EXPECT_NE(Decision::wait(""), Decision::current());
    EXPECT_NE(Decision::reload(), Decision::unknown());
    EXPECT_EQ(Decision::reload().reason(), "");
}

// Members are judged one by one: a bad version becomes none and a bad path becomes empty, while
// the rest is kept. Busy is false only for the JSON value false, so 0 and "false" both leave it
// true. A result that is not a JSON object gives no state at all.
TEST(PageUpdate, ReadsThePageStateCautiously) {
    struct Case {
        const char* result;
        std::optional<PageState> state;
    };
    const Case cases[] = {
        {R"({"version":"abc1234","path":"/inbox","busy":false})", PageState{"abc1234", "/inbox", false}},
        {R"({"version":"abc1234","path":"/inbox","busy":true})", PageState{"abc1234", "/inbox", true}},
        {R"({"path":"/inbox","busy":false})", PageState{std::nullopt, "/inbox", false}},
        {R"({"version":1234567,"path":"/inbox","busy":false})", PageState{std::nullopt, "/inbox", false}},
        {R"({"version":null,"path":"/inbox","busy":false})", PageState{std::nullopt, "/inbox", false}},
        {R"({"version":"abc1234","busy":false})", PageState{"abc1234", "", false}},
        {R"({"version":"abc1234","path":["/inbox"],"busy":false})", PageState{"abc1234", "", false}},
        // When the page cannot say the user is idle, assume they are writing.
        {R"({"version":"abc1234","path":"/inbox"})", PageState{"abc1234", "/inbox", true}},
        {R"({"version":"abc1234","path":"/inbox","busy":"false"})", PageState{"abc1234", "/inbox", true}},
        {R"({"version":"abc1234","path":"/inbox","busy":0})", PageState{"abc1234", "/inbox", true}},
        {R"({})", PageState{std::nullopt, "", true}},
        {R"([{"version":"abc1234"}])", std::nullopt},
        {R"("abc1234")", std::nullopt},
        {"null", std::nullopt},
        {"", std::nullopt},
        {"undefined", std::nullopt},
        {R"({"version":"abc1234")", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PageState::fromScriptResult(std::string_view(c.result)), c.state) << c.result;
}

TEST(PageUpdate, AnOddPageStateNeverLeadsToAReload) {
    // A page that leaves "busy" out is treated as busy, so a new version waits instead of reloading.
    auto state = PageState::fromScriptResult(std::string_view(R"({"version":"abc1234","path":"/inbox"})"));
    // Stops the test before the empty optional would be dereferenced below.
    ASSERT_TRUE(state);
    // The versions differ and the path is the inbox, so the assumed busy flag is all that prevents
    // a reload here.
    EXPECT_EQ(PageUpdate::decide(*state, otherVersion), Decision::wait("writing"));
}

} // namespace
