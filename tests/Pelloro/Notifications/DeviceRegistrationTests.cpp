// The device registration on fakes with virtual time: which cookie is the session, the one-second
// settle, session transitions, registration outcomes and their report cadence, the delivery table,
// wake and network, and where notices go.
#include "Fakes/FakeNetworkMonitor.h"
#include "Fakes/FakeWakeMonitor.h"
#include "Fakes/RecordingControllers.h"
#include "NotificationsFixture.h"
#include "Pelloro/Notifications/DeviceRegistration.h"
#include "PelloroCore/Retry.h"

#include <gmock/gmock.h>

namespace pelloro {
namespace {

using ::testing::ElementsAre;
using Delivery = AppModel::Delivery;

// A name counts when session_token is its end, so a prefix passes and a suffix such as _old or a
// plural s does not. A domain counts when it equals the host, in either letter case, or when the
// host ends with it right after a dot: example passes for app.pelloro.example, but
// xpelloro.example and badapp.pelloro.example do not. An empty domain never counts.
TEST(SessionCookie, CountsOnlyTheServicesHostOrAParentOnADotBoundary) {
    struct Case {
        std::string name;
        std::string domain;
        bool counts;
    };
    const Case cases[] = {
        {"pelloro_session_token", "app.pelloro.example", true},
        {"__Secure-session_token", ".pelloro.example", true},
        {"session_token", "pelloro.example", true},
        {"session_token", "APP.Pelloro.example", true},
        {"session_token_old", "app.pelloro.example", false},
        {"session_tokens", "app.pelloro.example", false},
        {"pelloro_session_token", "badapp.pelloro.example", false},
        {"pelloro_session_token", "xpelloro.example", false},
        {"pelloro_session_token", "other.example", false},
        {"pelloro_session_token", "example", true},
        {"pelloro_session_token", "", false},
    };
    for (const auto& c : cases) {
        // The unrelated cookie comes first and has the service's own host, so a lookup that went
        // by the domain alone, or took the first cookie, would find a session in the false cases
        // too.
        const std::vector<Cookie> list{{.name = "unrelated", .value = "u", .domain = "app.pelloro.example"},
                                       {.name = c.name, .value = "v", .domain = c.domain}};
        EXPECT_EQ(DeviceRegistration::sessionValue(list, "app.pelloro.example").has_value(), c.counts)
            << c.name << " @ " << c.domain;
    }
}

// Holds the fakes that the shared fixture does not supply, and builds the device only when a test
// calls make(). A test can therefore put cookies and settings in place before construction, or
// build with none and sign in later.
class DeviceRegistrationTest : public NotificationsFixture {
protected:
    // May be called again in one test. The new device is then built before the assignment destroys
    // the previous one, so both exist for a moment on the same fakes.
    void make() {
        device = std::make_unique<DeviceRegistration>(DeviceRegistration::Services{
            .model = model,
            .notifier = notifier,
            .queue = queue,
            .cookies = cookies,
            .api = api,
            .settings = settings,
            .reporter = reporter,
            .network = network,
            .wake = wake,
            .makeConnection =
                [this](std::string id) {
                    // Counting here shows that a registration led to a connection even before that
                    // connection has fetched a ticket or opened a socket.
                    ++connections;
                    return std::make_unique<LiveConnection>(
                        LiveConnection::Services{queue, api, sockets, settings, reporter}, std::move(id));
                },
            .base = base,
            .host = "app.pelloro.example",
            .install = "install-1",
        });
        device->onTellPage = [this](std::vector<PageNews> news) { told.push_back(std::move(news)); };
    }
    // The value is what tells sessions apart: calling this again with the default stands for the
    // same session, and another value stands for a new one.
    void signIn(const std::string& value = "s1") {
        cookies.set({.name = "pelloro_session_token", .value = value, .domain = "app.pelloro.example"});
    }
    void signOut() { cookies.remove("pelloro_session_token", "app.pelloro.example"); }
    // The settle second, and the cookie answer.
    void afterSettle() {
        // Two different things are called settle here: the constant is the wait after a cookie
        // change, and the fixture's function then lets outstanding answers arrive. Without the
        // second step the registration request would not be there to look at.
        queue.advance(DeviceRegistration::settle);
        settle();
    }
    void registerAs(const std::string& id) {
        // A failed assertion in a helper returns from the helper only, so the test goes on and its
        // later checks fail as well.
        ASSERT_TRUE(answer("/api/me/mac-device", 200, nlohmann::json{{"device", {{"id", id}}}}.dump()));
    }
    // The expiry is a fixed date far ahead, which keeps ticket renewal out of the tests that use
    // it.
    std::string ticket() {
        return nlohmann::json{{"live",
                               {{"url", "wss://live.example/e"},
                                {"host", "live.example"},
                                {"channel", "/mac/d1"},
                                {"token", "tok"},
                                {"expiresAt", "2099-01-01T00:00:00Z"}}}}
            .dump();
    }

    AppModel model;
    // Must stay above the notifier, whose initialiser reads it; members are initialised in the
    // order of their declaration.
    CallLog log = std::make_shared<std::vector<std::string>>();
    RecordingNotifier notifier{log};
    FakeNetworkMonitor network;
    FakeWakeMonitor wake;
    // Declared after the model, the notifier and the monitors it is given, so it is destroyed
    // before them.
    std::unique_ptr<DeviceRegistration> device;
    int connections = 0;
    // One entry for each call of onTellPage. An entry can be an empty list, so the number of
    // entries and the number of news items are checked separately.
    std::vector<std::vector<PageNews>> told;
};

// The changes come at 0.5, 1.0, 1.5, 2.0 and 2.5 s, so each one restarts the settle second. The
// look is due at 3.5 s: at 3.49 s there is still no request, and at 3.51 s there is exactly one. A
// wait that did not restart would have sent a request at about 1 s.
TEST_F(DeviceRegistrationTest, ABurstOfCookieChangesLooksOnceASecondAfterTheLast) {
    make();
    for (int i = 0; i < 5; ++i) {
        queue.advance(Seconds(0.5));
        signIn("s" + std::to_string(i));
    }
    queue.advance(Seconds(0.99));
    EXPECT_FALSE(openRequest("/api/me/mac-device"));
    queue.advance(Seconds(0.02));
    settle();
    EXPECT_EQ(requestsTo("/api/me/mac-device"), 1u);
    EXPECT_EQ(lastBody("/api/me/mac-device"), (nlohmann::json{{"install", "install-1"}}));
    EXPECT_EQ(model.delivery.get(), Delivery::starting);
}

TEST_F(DeviceRegistrationTest, RegistersThenConnectsAndAsksPermissionOnce) {
    signIn();
    make();
    afterSettle();
    registerAs("d1");
    EXPECT_EQ(settings.get<std::string>("macDeviceId"), "d1");
    EXPECT_EQ(connections, 1);
    EXPECT_THAT(*log, ElementsAre("notifier.requestPermission"));
    // Being registered is not enough for delivery to count as on; that takes the subscribe_success
    // further down.
    EXPECT_EQ(model.delivery.get(), Delivery::starting);
    ASSERT_TRUE(answer("/api/me/mac-device/d1/live", 200, ticket()));
    sockets.last().receive(R"({"type":"subscribe_success"})");
    EXPECT_EQ(model.delivery.get(), Delivery::on);
    // A reconnection of a working channel keeps `on`.
    device->live()->connectNow();
    EXPECT_EQ(model.delivery.get(), Delivery::on);
}

TEST_F(DeviceRegistrationTest, FailuresRetryWithTheBackOffAndReportTheFirstAndEveryTenth) {
    signIn();
    make();
    afterSettle();
    std::vector<double> reported;
    for (int failure = 1; failure <= 10; ++failure) {
        reports.forget();
        // Odd failures are server errors and even ones are a 200 without a device. Both have to
        // count in the same run, or the back-off and the reported numbers would drift apart from
        // the loop counter.
        ASSERT_TRUE(failure % 2 ? answer("/api/me/mac-device", 500)
                                : answer("/api/me/mac-device", 200, "{}"));
        EXPECT_EQ(model.delivery.get(), Delivery::waiting);
        for (const auto& event : reports.events())
            reported.push_back(*event.props.at("failures").number());
        // The expected wait is taken from Retry itself, so the test fixes which failure number is
        // passed to it and not the length of the waits. The request must be absent 10 ms before
        // that moment.
        const double wait = Retry::delay(failure);
        queue.advance(Seconds(wait - 0.01));
        EXPECT_FALSE(openRequest("/api/me/mac-device")) << failure;
        queue.advance(Seconds(0.01));
        EXPECT_EQ(model.delivery.get(), Delivery::starting);
    }
    EXPECT_THAT(reported, ElementsAre(1, 10));
}

TEST_F(DeviceRegistrationTest, A401SignsOutWithoutRetryUntilTheCookieChanges) {
    signIn();
    make();
    afterSettle();
    // An ordinary failure comes first, so the 401 arrives on a retry with a back-off already
    // running. That shows the 401 ends the run and does not lengthen it.
    ASSERT_TRUE(answer("/api/me/mac-device", 500));
    queue.advance(Seconds(2));
    ASSERT_TRUE(answer("/api/me/mac-device", 401));
    EXPECT_EQ(model.delivery.get(), Delivery::signedOut);
    wake.wake();
    // The network has to go offline first, because the event under test is its return.
    network.setOnline(false);
    network.setOnline(true);
    queue.advance(Seconds(600));
    EXPECT_FALSE(openRequest("/api/me/mac-device")) << "no retry, not on wake nor on the network's return";
    signIn("s2");
    afterSettle();
    EXPECT_TRUE(openRequest("/api/me/mac-device"));
}

TEST_F(DeviceRegistrationTest, SessionTransitions) {
    signIn();
    make();
    afterSettle();
    ASSERT_TRUE(answer("/api/me/mac-device", 500));
    // The same value again registers nothing new, even while a retry waits; the retry goes on.
    signIn();
    afterSettle();
    // The retry is due 2 s after the failure and settling took 1 s of that, so a second request
    // here could only come from the repeated cookie. One more second then brings the retry at its
    // old time.
    EXPECT_EQ(requestsTo("/api/me/mac-device"), 1u);
    queue.advance(Seconds(1));
    ASSERT_TRUE(answer("/api/me/mac-device", 500));
    // Signing out cancels the retry and shows signed out.
    signOut();
    afterSettle();
    EXPECT_EQ(model.delivery.get(), Delivery::signedOut);
    queue.advance(Seconds(600));
    EXPECT_EQ(requestsTo("/api/me/mac-device"), 2u);
    // Removed elsewhere: signing in shows removed and sends nothing, until turned back on.
    settings.set("macDeviceRemoved", true);
    signIn("s2");
    afterSettle();
    EXPECT_EQ(model.delivery.get(), Delivery::removed);
    EXPECT_EQ(requestsTo("/api/me/mac-device"), 2u);
    settings.set("macDeviceRemoved", false);
    // Forgetting the remembered value is needed because s2 is still in the cookie store: compared
    // with itself it would count as no change, and nothing would be registered.
    device->setSignedInCookie(std::nullopt);
    device->sessionMayHaveChanged();
    afterSettle();
    EXPECT_TRUE(openRequest("/api/me/mac-device"));
}

TEST_F(DeviceRegistrationTest, TurningBackOnForgetsTheRemovalAndTheCookieAndRegistersTheSameSession) {
    settings.set("macDeviceRemoved", true);
    signIn();
    make();
    afterSettle();
    ASSERT_EQ(model.delivery.get(), Delivery::removed);
    // The cookie is remembered even though the removal kept it from being registered. That is why
    // turnBackOn has to clear both the setting and the cookie before the same session can
    // register.
    ASSERT_EQ(device->signedInCookie(), "s1");
    device->turnBackOn();
    EXPECT_EQ(settings.get<bool>("macDeviceRemoved"), false);
    EXPECT_EQ(device->signedInCookie(), std::nullopt);
    afterSettle();
    EXPECT_TRUE(openRequest("/api/me/mac-device"));
    EXPECT_EQ(model.delivery.get(), Delivery::starting);
}

TEST_F(DeviceRegistrationTest, ARegistrationCalledOffStoresAndStartsNothing) {
    signIn();
    make();
    afterSettle();
    // Keeps hold of the first request, since the new sign-in sends another to the same path and a
    // lookup by path could no longer tell which one is meant.
    const auto first = *openRequest("/api/me/mac-device");
    signIn("s2");
    afterSettle();
    // The late answer is a complete, successful registration, so only its having been called off
    // can keep the id from being stored.
    http.answer(first, 200, R"({"device":{"id":"old"}})");
    settle();
    EXPECT_EQ(settings.get<std::string>("macDeviceId"), std::nullopt);
    EXPECT_EQ(connections, 0);
}

TEST_F(DeviceRegistrationTest, TheConnectionsGoneMapsToSignedOutOrRemoved) {
    for (const auto& [status, delivery] :
         {std::pair{401, Delivery::signedOut}, std::pair{404, Delivery::removed}}) {
        // Clears what an earlier pass may have stored; with the removal still set, signing in
        // would show removed and send no registration.
        settings.remove("macDeviceRemoved");
        signIn("s" + std::to_string(status));
        make();
        afterSettle();
        registerAs("d1");
        reports.forget();
        ASSERT_TRUE(answer("/live", status));
        EXPECT_EQ(model.delivery.get(), delivery);
        EXPECT_EQ(settings.get<bool>("macDeviceRemoved").value_or(false), status == 404);
        EXPECT_EQ(reports.names(), status == 404 ? std::vector<std::string>{"mac device removed elsewhere"}
                                                 : std::vector<std::string>{});
        // Pending work runs before the check, so the connection need not be gone at the very
        // moment its own answer is being handled.
        queue.runPending();
        EXPECT_EQ(device->live(), nullptr);
    }
}

TEST_F(DeviceRegistrationTest, WakeAndNetworkReconnectOrRegisterAtOnce) {
    make();
    wake.wake();
    EXPECT_EQ(requestsTo("/api/me/mac-device"), 0u) << "nothing to do without a session";
    signIn();
    afterSettle();
    ASSERT_TRUE(answer("/api/me/mac-device", 500));
    wake.wake();
    // One millisecond is far below the 2 s of the first back-off, so the request can only be due
    // to the wake.
    queue.advance(Seconds(0.001));
    EXPECT_TRUE(openRequest("/api/me/mac-device")) << "the back-off is cut short";
    registerAs("d1");
    ASSERT_TRUE(answer("/live", 200, ticket()));
    sockets.last().receive(R"({"type":"subscribe_success"})");
    network.setOnline(false);
    network.setOnline(true);
    // The last socket is still the old one here, because a new socket opens only after the next
    // ticket has been answered.
    EXPECT_EQ(sockets.last().closedWith, WebSocket::goingAway);
    EXPECT_TRUE(openRequest("/live")) << "a live connection reconnects at once";
}

TEST_F(DeviceRegistrationTest, NoticesGoToTheNotifierAndThePageButTestsForOthersGoNowhere) {
    signIn();
    make();
    afterSettle();
    registerAs("d1");
    ASSERT_TRUE(answer("/live", 200, ticket()));
    sockets.last().receive(R"({"type":"subscribe_success"})");
    ASSERT_TRUE(
        answer("/missed", 200,
               nlohmann::json{
                   {"notices",
                    {mailJson("m1"), {{"kind", "test"}, {"title", "t"}, {"body", "b"}, {"device", "other"}}}}}
                   .dump()));
    // The event field carries the notice as a string of JSON inside the JSON message, hence the
    // two dumps.
    auto send = [&](const nlohmann::json& notice) {
        sockets.last().receive(nlohmann::json{{"type", "data"}, {"event", notice.dump()}}.dump());
    };
    send({{"kind", "test"}, {"title", "t"}, {"body", "b"}, {"device", "other"}});
    send({{"kind", "test"}, {"title", "t"}, {"body", "b"}, {"device", "d1"}});
    // A test that names no device is shown just like one for d1; only a test naming another device
    // is dropped.
    send({{"kind", "test"}, {"title", "t"}, {"body", "b"}});
    send(mailJson("m2", "t2"));
    EXPECT_THAT(*log, ElementsAre("notifier.requestPermission", "notifier.showMissed 2", "notifier.show test",
                                  "notifier.show test", "notifier.show mail"));
    ASSERT_EQ(told.size(), 4u) << "missed, two tests (no news) and the mail";
    // The catch-up held two notices, but only the mail gives the page news; the test adds none.
    EXPECT_EQ(told[0].size(), 1u);
    EXPECT_EQ(told[3][0].threadId, "t2");
}

} // namespace
} // namespace pelloro
