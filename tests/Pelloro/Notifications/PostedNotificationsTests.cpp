/*
 * Checks how posted notifications are restored from JSON and written back. One test takes a whole
 * stored list through fromJson and toJson and compares the text, while the other feeds in single
 * entries with damaged details. Both work on plain values, with no notification server or clock.
 */
#include "Pelloro/Notifications/PostedNotifications.h"

#include <gtest/gtest.h>

namespace pelloro {
namespace {

using nlohmann::json;

// As an earlier run stored them: a mail's notification with its picture, then a failure notice that
// opens the inbox, and one from before owners were kept.
constexpr const char* stored =
    R"([{"id":17,"info":{"at":"2026-03-01T08:00:00.042Z","businessId":"b1","messageId":"m1",)"
    R"("sender":"Ann Lee","subject":"Lunch on Friday","threadId":"t1",)"
    R"("url":"https://mail.example/inbox/t/t1"},"owner":":1.42","picture":"/p/m1.png",)"
    R"("request":"message-m1","threadId":"t1"},)"
    R"({"id":18,"info":{"url":"https://mail.example/inbox"},"owner":":1.42",)"
    R"("request":"trouble-0F8FAD5B-D9CB-469F-A165-70867728950E","threadId":""},)"
    R"({"id":3,"info":{},"owner":"","request":"test-1","threadId":""}])";

TEST(PostedNotifications, TheStoredFormIsWrittenBackAsItCame) {
    const auto posted = PostedNotifications::fromJson(json::parse(stored));
    ASSERT_EQ(posted.entries().size(), 3u);
    EXPECT_EQ(posted.entries()[0].info.messageId, "m1");
    EXPECT_EQ(posted.entries()[1].info.url, "https://mail.example/inbox");
    // The comparison is by text, and nlohmann::json writes object keys in alphabetical order, so
    // the literal must keep its keys sorted and free of spaces.
    EXPECT_EQ(posted.toJson().dump(), stored);
}

TEST(PostedNotifications, DetailsThatCannotBeReadAreLeftOut) {
    struct Case {
        const char* info;
        std::optional<NotificationInfo> read; // none: the entry is left out
    };
    // A field of the wrong type is dropped by itself: with "at" as 5 and a null sender, the url
    // still survives. Info that is no object drops the whole entry.
    const Case cases[] = {
        {R"({"url":"x","at":5,"sender":null})", NotificationInfo{.url = "x"}},
        {R"({"businessId":["b1"],"threadId":"t1"})", NotificationInfo{.threadId = "t1"}},
        {R"("https://mail.example/inbox")", std::nullopt},
        {"[]", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.info);
        json entry{{"request", "message-m1"}, {"id", 17u}, {"threadId", "t1"}};
        entry["info"] = json::parse(c.info);
        const auto posted = PostedNotifications::fromJson(json::array({entry}));
        if (!c.read) {
            EXPECT_TRUE(posted.entries().empty());
            continue;
        }
        // Stops here on a wrong count, because the next line indexes the list.
        ASSERT_EQ(posted.entries().size(), 1u);
        EXPECT_EQ(posted.entries()[0].info, *c.read);
    }
}

} // namespace
} // namespace pelloro
