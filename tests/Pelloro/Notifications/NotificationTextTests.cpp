// The notification texts: shortening by user-perceived characters and Unicode white space, the
// catch-up summary, and the failure notices of actions and replies.
#include "Pelloro/Notifications/NotificationText.h"

#include <gtest/gtest.h>

namespace pelloro {
namespace {

using namespace NotificationText;

std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

TEST(NotificationTextCut, CollapsesWhiteSpaceAndShortensByCharacters) {
    const std::string sixty = repeat("a", 60);
    struct Case {
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    const Case cases[] = {
        {sixty, 60, sixty},
        {sixty + "b", 60, repeat("a", 59) + "\u2026"},
        {"  \t\n \u00A0\u2003 ", 60, ""},
        {"one\ntwo\r\n\tthree", 60, "one two three"},
        // The part taken ends in a space: the space goes before the ellipsis.
        {repeat("a", 58) + " bcd", 60, repeat("a", 58) + "\u2026"},
        // Grapheme clusters count once: a flag, a family, an accented letter of two code points.
        {repeat("\U0001F1EB\U0001F1F7", 5), 5, repeat("\U0001F1EB\U0001F1F7", 5)},
        {repeat("\U0001F1EB\U0001F1F7", 6), 5, repeat("\U0001F1EB\U0001F1F7", 4) + "\u2026"},
        {repeat("e\u0301", 4), 3, "e\u0301e\u0301\u2026"},
        {"abc", 1, "\u2026"},
        // Line separator and paragraph separator are white space too.
        {"a\u2028b\u2029c", 60, "a b c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cut(c.text, c.limit), c.expected) << c.text;
}

TEST(NotificationTextSummary, NamesThreeDistinctSendersAndCountsTheRest) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"Ann", "Bob", "Ann"}, "Ann, Bob"},
        {{"Ann", "Bob", "Cy", "Di"}, "Ann, Bob, Cy and 1 other"},
        {{"Ann", "Bob", "Cy", "Di", "Ed", "Ann"}, "Ann, Bob, Cy and 2 others"},
    };
    for (const auto& [senders, names] : cases) {
        const auto texts = catchUp(7, senders);
        EXPECT_EQ(texts.title, "7 new messages while you were away");
        EXPECT_EQ(texts.body, names + ". Open your inbox to read them.");
    }
}

TEST(NotificationTextFailures, SayWhatDidNotHappen) {
    EXPECT_EQ(failed(Action::done, "  \n "),
              (Texts{"Couldn\u2019t mark it as done",
                     "The conversation is still in your inbox. Check your connection and try again."}));
    EXPECT_EQ(failed(Action::read, " Lunch "),
              (Texts{"Couldn\u2019t mark it as read",
                     "Lunch is still unread. Check your connection and try again."}));
    EXPECT_EQ(failed(Action::unsubscribe, "Lunch"), failed(Action::unsubscribe, "anything"));
    EXPECT_EQ(failed(Action::done, repeat("s", 100)).body.substr(0, 80 + 2), repeat("s", 79) + "\u2026");

    EXPECT_EQ(replyFailed(std::nullopt).title, "Reply wasn\u2019t sent");
    EXPECT_EQ(replyFailed(std::string(" \t")).title, "Reply wasn\u2019t sent");
    EXPECT_EQ(
        replyFailed(std::string(" Ann ")),
        (Texts{"Reply to Ann wasn\u2019t sent", "It\u2019s saved as a draft. Open it to send it again."}));
    // Before the draft held the text, the notice never claims a draft.
    EXPECT_EQ(replyNotSent(std::string("Ann")).title, "Reply to Ann wasn\u2019t sent");
    EXPECT_EQ(replyNotSent(std::string("Ann")).body.find("draft"), std::string::npos);
}

TEST(NotificationTextActions, ReadExactlyByTheirIdentifiers) {
    for (auto each : {Action::reply, Action::done, Action::read, Action::unsubscribe})
        EXPECT_EQ(action(rawValue(each)), each);
    EXPECT_EQ(action("Done"), std::nullopt);
    EXPECT_EQ(action(""), std::nullopt);
}

} // namespace
} // namespace pelloro
