// The doubles that controller tests stand on must behave like the real facilities where it matters:
// which cookies an address gets, and that a cancelled request never answers.
#include "Fakes/FakeCookieStore.h"
#include "Fakes/FakeHttpClient.h"

#include <gtest/gtest.h>

namespace pelloro {
namespace {

TEST(FakeCookieStore, AnswersTheCookiesABrowserWouldSend) {
    // The moment of comparison is passed in below as one second after this, so a cookie that
    // expires at past has just run out, whatever the real date.
    const auto past = Date{} + std::chrono::hours(24 * 365 * 50);
    struct Row {
        Cookie cookie;
        std::string url;
        bool sent;
    };
    // Without a leading dot a domain matches that host alone; with one it also covers the bare
    // domain and its subdomains. The match must fall on a boundary: "evilpelloro.example" ends in
    // the same letters but has no dot before them, and "/apiary" begins with "/api" but has no
    // slash after it. An address that can't be parsed gets no cookies.
    const std::vector<Row> rows = {
        {{.name = "a", .domain = "app.pelloro.example"}, "https://app.pelloro.example/api", true},
        {{.name = "a", .domain = "app.pelloro.example"}, "https://x.app.pelloro.example/", false},
        {{.name = "a", .domain = ".pelloro.example"}, "https://app.pelloro.example/", true},
        {{.name = "a", .domain = ".pelloro.example"}, "https://pelloro.example/", true},
        {{.name = "a", .domain = ".pelloro.example"}, "https://evilpelloro.example/", false},
        {{.name = "a", .domain = ".pelloro.example", .path = "/api"}, "https://pelloro.example/api/me", true},
        {{.name = "a", .domain = ".pelloro.example", .path = "/api"},
         "https://pelloro.example/apiary",
         false},
        {{.name = "a", .domain = ".pelloro.example", .secure = true}, "http://pelloro.example/", false},
        {{.name = "a", .domain = ".pelloro.example", .expires = past}, "https://pelloro.example/", false},
        {{.name = "a", .domain = ".pelloro.example"}, "not an address", false},
    };
    for (const auto& row : rows) {
        // Adds the cookie and address to a failure, which would otherwise show only two booleans.
        SCOPED_TRACE(row.cookie.domain + row.cookie.path + " for " + row.url);
        EXPECT_EQ(FakeCookieStore::matches(row.cookie, row.url, past + std::chrono::seconds(1)), row.sent);
    }
}

TEST(FakeCookieStore, AnswersLaterAndNotifiesUntilTheSubscriptionGoes) {
    FakeCookieStore store;
    int changes = 0;
    auto subscription = store.onChange([&] { ++changes; });
    store.set({.name = "x_session_token", .value = "v1", .domain = ".pelloro.example"});
    // Optional, so that no answer yet can be told from an answer with no cookies.
    std::optional<std::vector<Cookie>> answer;
    store.cookies("https://app.pelloro.example/",
                  [&](std::vector<Cookie> cookies) { answer = std::move(cookies); });
    EXPECT_FALSE(answer) << "never from inside the call";
    // Answers wait until deliver is called, which returns how many it handed out.
    EXPECT_EQ(store.deliver(), 1u);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->at(0).value, "v1");
    // Dropping the subscription is what ends it. The removal that follows is therefore not
    // counted, and changes stays at the 1 that came from set.
    subscription.reset();
    store.remove("x_session_token", ".pelloro.example");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(store.subscriberCount(), 0u);
}

TEST(FakeHttpClient, CancelledRequestsStayRecordedButNeverAnswer) {
    FakeHttpClient http;
    int answers = 0;
    auto first = http.send({.url = "https://a/1"}, [&](HttpResult) { ++answers; });
    auto second = http.send({.url = "https://a/2"}, [&](HttpResult) { ++answers; });
    // The request is cancelled but keeps its place in the record, so the second one is still at
    // index 1.
    first.cancel();
    EXPECT_FALSE(http.answer(0, 200));
    EXPECT_TRUE(http.sent()[0].cancelled);
    // Lists the indexes of requests still waiting for an answer.
    EXPECT_EQ(http.open(), std::vector<std::size_t>{1});
    // A failure counts as the answer: it calls the callback and closes the request, so the later
    // answer(1, 200) is turned down. The single answer counted at the end is this failure.
    EXPECT_TRUE(http.fail(1, HttpFailure::Kind::timedOut));
    EXPECT_FALSE(http.answer(1, 200)) << "answered once only";
    EXPECT_EQ(answers, 1);
}

} // namespace
} // namespace pelloro
