/*
 * Checks against a fake store that LazyCookieStore calls its opener by the first cookies() query,
 * not when constructed, and keeps using the store it got.
 */
#include "Fakes/FakeCookieStore.h"
#include "Platform/LazyCookieStore.h"

#include <gtest/gtest.h>

using namespace pelloro;

namespace {

TEST(LazyCookieStore, OpensTheRealStoreOnlyAtTheFirstQuestionAndOnlyOnce) {
    FakeCookieStore real;
    int opened = 0;
    LazyCookieStore lazy([&]() -> CookieStore& {
        ++opened;
        return real;
    });
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(lazy.opened());

    int changes = 0;
    // Subscribed before the first query, so the single change counted later shows that the
    // subscription reaches the real store.
    const auto following = lazy.onChange([&] { ++changes; });
    std::vector<Cookie> answered;
    lazy.cookies("https://app.pelloro.example/inbox",
                 [&](std::vector<Cookie> cookies) { answered = cookies; });
    EXPECT_EQ(opened, 1);

    // The answers and the changes are the real store's.
    const Cookie session{.name = "session", .value = "s1", .domain = "app.pelloro.example"};
    real.set(session);
    // Answers wait for deliver(), yet the first one reflects the moment of asking, before set().
    real.deliver();
    EXPECT_TRUE(answered.empty()) << "asked before the cookie was set";
    EXPECT_EQ(changes, 1);
    lazy.cookies("https://app.pelloro.example/inbox",
                 [&](std::vector<Cookie> cookies) { answered = cookies; });
    real.deliver();
    EXPECT_EQ(answered, std::vector<Cookie>{session});
    EXPECT_EQ(opened, 1);
}

} // namespace
