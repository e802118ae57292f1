// Which of the web view's cookies travel with a service request, and the headers put on it.
#include "Fakes/FakeCookieStore.h"
#include "Fakes/FakeSettingsStore.h"
#include "Pelloro/Services/WebSession.h"

#include <gtest/gtest.h>

namespace pelloro {
namespace {

// Leaves the other fields of Cookie at their defaults, so the cases below differ in name, value
// and domain alone.
Cookie cookie(std::string name, std::string value, std::string domain) {
    return {.name = std::move(name), .value = std::move(value), .domain = std::move(domain)};
}

// Each row pairs a cookie's domain with whether the cookie is sent to the host. A shared tail of
// text is not enough: the host ends with "pp.pelloro.example", but the character before that tail
// is "a", so it is refused. Before "pelloro.example" stands a dot, so that parent domain is
// accepted.
TEST(WebSession, ACookieGoesToItsHostAndBelowItsParentDomainOnADotBoundaryOnly) {
    const std::string host = "app.pelloro.example";
    const std::pair<std::string, bool> cases[] = {
        {"app.pelloro.example", true},      // the host itself
        {".app.pelloro.example", true},     // the host as a domain
        {"APP.Pelloro.Example", true},      // domains have no case
        {".pelloro.example", true},         // a parent domain
        {"pelloro.example", true},          // a parent domain written without its dot
        {"xapp.pelloro.example", false},    // "x" + host
        {".xapp.pelloro.example", false},   //
        {"pp.pelloro.example", false},      // a tail of the host that is not a label
        {"sub.app.pelloro.example", false}, // below the host, not above it
        {"other.example", false},           // unrelated
        {"", false},
        {".", false},
    };
    for (const auto& [domain, sent] : cases)
        EXPECT_EQ(WebSession::sendsTo(cookie("s", "1", domain), host), sent) << domain;

    EXPECT_FALSE(WebSession::sendsTo(cookie("s", "1", ".pelloro.example"), "badpelloro.example"))
        << "a host that merely ends with the domain's text";
    // With an empty host there is nothing to match, so even a cookie with a well-formed domain
    // stays behind.
    EXPECT_FALSE(WebSession::sendsTo(cookie("s", "1", "pelloro.example"), ""));
}

TEST(WebSession, KeptCookiesJoinInOneHeaderAndNoneGiveNoHeader) {
    const std::string host = "app.pelloro.example";
    // The pairs keep the order they were given in. The unrelated cookie in the middle leaves no
    // empty place or doubled separator, and the "=" inside the value of b passes unchanged.
    EXPECT_EQ(
        WebSession::cookieHeader({cookie("a", "1", ".pelloro.example"), cookie("x", "9", "other.example"),
                                  cookie("b", "2=3", "app.pelloro.example")},
                                 host),
        "a=1; b=2=3");
    // No matching cookie gives no value instead of an empty string, so a caller can leave the
    // field out altogether.
    EXPECT_EQ(WebSession::cookieHeader({cookie("x", "9", "other.example")}, host), std::nullopt);
    EXPECT_EQ(WebSession::cookieHeader({}, host), std::nullopt);
    // CR LF ends a header field, so this value would start a second one. The whole cookie is
    // dropped, not cut at the line break, and the cookie after it still goes.
    EXPECT_EQ(WebSession::cookieHeader({cookie("a", "1\r\nX-Evil: 1", host), cookie("b", "2", host)}, host),
              "b=2")
        << "a cookie that would break the header is left out";
}

class WebSessionTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared, and config_ is built from settings_,
    // session_ from cookies_ and config_. Keep that order when adding a member.
    WebSessionTest()
        : config_(
              {settings_, "/usr/local/bin/pelloro-dev", {.base = "https://app.pelloro.example"}, "6.1.0"}),
          session_(cookies_, config_) {}

    // Runs one request through authorize and returns it with its headers. The callback must stay
    // silent until deliver() makes the store answer. If no answer comes, value_or returns an empty
    // request, so the test fails on its expectations and not on an empty optional.
    HttpRequest authorized(HttpRequest request) {
        std::optional<HttpRequest> ready;
        session_.authorize(std::move(request), [&](HttpRequest r) { ready = std::move(r); });
        EXPECT_FALSE(ready) << "the cookie store answers later";
        cookies_.deliver();
        EXPECT_TRUE(ready);
        return ready.value_or(HttpRequest{});
    }

    FakeSettingsStore settings_;
    FakeCookieStore cookies_;
    Config config_;
    WebSession session_;
};

TEST_F(WebSessionTest, PutsTheSessionAndTheUserAgentOnTheRequestReplacingOldFields) {
    cookies_.set(cookie("pelloro_session_token", "s3cr3t", ".pelloro.example"));
    cookies_.set(cookie("theme", "dark", "app.pelloro.example"));
    cookies_.set(cookie("tracker", "1", "ads.example"));

    HttpRequest request{.method = "GET", .url = "https://app.pelloro.example/api/me/mac-device/d1/live"};
    // The old names are in lower case on purpose: replacing them has to ignore case, or the
    // request would carry both "cookie" and "Cookie".
    request.headers = {
        {"cookie", "stale=1"}, {"user-agent", "curl"}, {"Origin", "https://app.pelloro.example"}};
    const auto ready = authorized(std::move(request));

    // The store is asked with the request's full address, path included.
    EXPECT_EQ(cookies_.lastQueriedUrl(), "https://app.pelloro.example/api/me/mac-device/d1/live");
    // Comparing the whole list also fixes the order: the kept field first, then Cookie, then
    // User-Agent. It shows as well that the stale fields are gone and that the cookie for
    // ads.example was left out.
    EXPECT_EQ(
        ready.headers,
        (HttpHeaders{{"Origin", "https://app.pelloro.example"},
                     {"Cookie", "pelloro_session_token=s3cr3t; theme=dark"},
                     {"User-Agent", "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 "
                                    "(KHTML, like Gecko) Version/26.0 Safari/605.1.15 PelloroMac/" +
                                        config_.version()}}));
    EXPECT_EQ(ready.url, "https://app.pelloro.example/api/me/mac-device/d1/live");
}

TEST_F(WebSessionTest, WithoutCookiesTheRequestGoesWithoutACookieHeader) {
    // The store is not empty here: its one cookie belongs to another host, so the header is
    // missing because of the filter.
    cookies_.set(cookie("tracker", "1", "ads.example"));
    const auto ready = authorized({.method = "GET", .url = "https://app.pelloro.example/api/version"});
    EXPECT_EQ(headerValue(ready.headers, "Cookie"), std::nullopt);
    EXPECT_EQ(headerValue(ready.headers, "User-Agent"), WebSession::userAgent(config_));
}

} // namespace
} // namespace pelloro
