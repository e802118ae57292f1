// The live connection on fakes with virtual time: the happy path, the watchdogs, the back-off and its
// reports, renewal, the device gone, stale sockets and requests, and the catch-up with its marker.
#include "NotificationsFixture.h"
#include "Pelloro/Notifications/LiveConnection.h"
#include "Pelloro/Notifications/LiveProtocol.h"

#include <gmock/gmock.h>

namespace pelloro {
namespace {

using ::testing::ElementsAre;
using State = LiveConnection::State;

// Builds a connection with all four callbacks recording, but does not start it. A test that
// replaces the connection starts with no callbacks and has to set again those it wants to observe.
class LiveConnectionTest : public NotificationsFixture {
protected:
    LiveConnectionTest() {
        live = std::make_unique<LiveConnection>(
            LiveConnection::Services{queue, api, sockets, settings, reporter}, "d1");
        live->onState = [this](State state) { states.push_back(state); };
        live->onNotice = [this](MacNotice notice) { notices.push_back(std::move(notice)); };
        live->onMissed = [this](std::vector<MacNotice> list) { missed.push_back(std::move(list)); };
        live->onGone = [this](bool signedOut) { gone.push_back(signedOut); };
    }

    // The expiry is counted from the queue's virtual wall clock, so renewal can be reached by
    // advancing time, and a negative value gives a ticket that has already expired. The cast is
    // needed because Seconds holds fractions, which do not convert to whole microseconds by
    // themselves.
    std::string ticket(Seconds expiresIn = Seconds(3600),
                       const std::string& url = "wss://live.example/event") {
        const auto expires =
            queue.wallNow() + std::chrono::duration_cast<std::chrono::microseconds>(expiresIn);
        return nlohmann::json{{"live",
                               {{"url", url},
                                {"host", "live.example"},
                                {"channel", "/mac/d1"},
                                {"token", "tok"},
                                {"expiresAt", InternetDate::format(expires)}}}}
            .dump();
    }
    // Ticket, socket, ack, subscribe_success and an empty catch-up.
    void goLive(Seconds expiresIn = Seconds(3600)) {
        // The order matters: the socket exists only once the ticket is answered, and the catch-up
        // is requested only after subscribe_success. The ack sets a 60 s keep-alive period, which
        // the watchdog tests count on.
        ASSERT_TRUE(answer("/live", 200, ticket(expiresIn)));
        sockets.last().receive(R"({"type":"connection_ack","connectionTimeoutMs":60000})");
        sockets.last().receive(R"({"type":"subscribe_success"})");
        ASSERT_TRUE(answer("/missed", 200, R"({"notices":[]})"));
    }
    // Moves time on with the service's keep-alives arriving, so only the timer under test can fire.
    void advanceWithKeepAlives(double seconds) {
        // Steps of 30 s stay well inside the 70 s of silence that would stall the connection. For
        // 3539.5 s this makes 117 steps and leaves 29.5 s; for 29.5 s it makes none. No keep-alive
        // follows the remainder, so the caller has about 40 s before the watchdog matters.
        for (; seconds > 30; seconds -= 30) {
            queue.advance(Seconds(30));
            sockets.last().receive(R"({"type":"ka"})");
        }
        queue.advance(Seconds(seconds));
    }
    // The service sends a notice as a string within the message, so it is serialised once by
    // itself and once more as part of the envelope.
    void data(const nlohmann::json& notice) {
        sockets.last().receive(nlohmann::json{{"type", "data"}, {"event", notice.dump()}}.dump());
    }

    std::unique_ptr<LiveConnection> live;
    std::vector<State> states;
    std::vector<MacNotice> notices;
    std::vector<std::vector<MacNotice>> missed;
    // True stands for a 401 and false for a 404.
    std::vector<bool> gone;
};

TEST_F(LiveConnectionTest, TicketSocketSubscribeCatchUpAndNotices) {
    live->start();
    // A second start while the first is under way must change nothing; the single socket after the
    // ticket shows it.
    live->start();
    ASSERT_TRUE(answer("/api/me/mac-device/d1/live", 200, ticket()));
    ASSERT_EQ(sockets.count(), 1u);
    auto& socket = sockets.last();
    EXPECT_EQ(socket.request.url, "wss://live.example/event");
    // The ticket's host and token travel in the list of WebSocket subprotocols, and the token is
    // sent again inside the subscribe message.
    EXPECT_EQ(socket.request.protocols,
              LiveProtocol::protocols({{"host", "live.example"}, {"Authorization", "tok"}}));
    // Only connection_init may be sent before the service acknowledges; the subscription waits for
    // the ack.
    ASSERT_THAT(socket.sent, ElementsAre(R"({"type":"connection_init"})"));

    socket.receive(R"({"type":"connection_ack","connectionTimeoutMs":60000})");
    ASSERT_EQ(socket.sent.size(), 2u);
    const auto subscribe = nlohmann::json::parse(socket.sent[1]);
    EXPECT_EQ(subscribe["type"], "subscribe");
    EXPECT_EQ(subscribe["channel"], "/mac/d1");
    EXPECT_EQ(subscribe["authorization"]["Authorization"], "tok");
    EXPECT_EQ(live->keepAliveSeconds(), 60);

    socket.receive(R"({"type":"subscribe_success"})");
    // The ack does not make the connection live. The state changes with subscribe_success, which
    // also starts the catch-up.
    EXPECT_THAT(states, ElementsAre(State::connecting, State::live));
    // No marker yet: the last hour.
    const auto since = InternetDate::format(queue.wallNow() - std::chrono::hours(1));
    ASSERT_TRUE(answer("/api/me/mac-device/d1/missed?since=" + since, 200,
                       nlohmann::json{{"notices", {mailJson("m0"), {{"kind", "unknown"}}}}}.dump()));
    ASSERT_EQ(missed.size(), 1u);
    EXPECT_EQ(missed[0].size(), 1u) << "the element of an unknown kind is skipped";

    // Moves the clock away from the moment of the catch-up, so the marker checked below can only
    // have been set by the notice.
    queue.advance(Seconds(5));
    data(mailJson("m1"));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].mail()->id, "m1");
    // The marker is stored with fractions of a second, while the since parameter of a catch-up is
    // written without them.
    EXPECT_EQ(settings.get<std::string>("liveLastHeard"), InternetDate::formatWithFractions(queue.wallNow()));

    reports.forget();
    // The event says it is mail but has none of a mail's other fields, so it is reported and not
    // delivered. The reported length is that of the inner text, {"kind":"mail"}, which has 15
    // characters.
    socket.receive(R"({"type":"data","event":"{\"kind\":\"mail\"}"})");
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_EQ(reports.names(), std::vector<std::string>{"notice not read"});
    EXPECT_EQ(*reports.events()[0].props.at("length").number(), 15);
}

TEST_F(LiveConnectionTest, WatchdogsStallWithTheirReasonsAndTheBackOffDoubles) {
    live->start();
    ASSERT_TRUE(answer("/live", 200, ticket()));
    queue.advance(Seconds(14.9));
    EXPECT_EQ(states.back(), State::connecting);
    // The watchdog is due 15 s after the socket opened: at 14.9 s the connection still waits for
    // an answer, and at 15.1 s it has given up.
    queue.advance(Seconds(0.2));
    EXPECT_EQ(states.back(), State::waiting);
    ASSERT_EQ(reports.names(), std::vector<std::string>{"live connection stalled"});
    EXPECT_EQ(*reports.events()[0].props.at("detail").string(), "no answer to connection_init");
    EXPECT_EQ(sockets.last().closedWith, WebSocket::goingAway);

    // Retry after 2 s; an ack alone is not enough within 15 s.
    queue.advance(Seconds(2));
    ASSERT_TRUE(answer("/live", 200, ticket()));
    sockets.last().receive(R"({"type":"connection_ack","connectionTimeoutMs":60000})");
    queue.advance(Seconds(15));
    // The ack came at once and no subscription followed, so the same 15 s ran out and made the
    // second failure in a row. The next wait is therefore 4 s and not 2 s.
    EXPECT_EQ(live->failures(), 2);
    // Then 4 s.
    queue.advance(Seconds(3.9));
    EXPECT_FALSE(openRequest("/live"));
    queue.advance(Seconds(0.1));
    goLive();
    EXPECT_EQ(live->failures(), 2) << "a subscription alone does not prove the connection healthy";
    sockets.last().receive(R"({"type":"ka"})");
    EXPECT_EQ(live->failures(), 0);
    // Subscribed with a 60 s period: silence past 70 s stalls with "no keep-alive".
    reports.forget();
    // The limit is the 60 s period plus 10 s of slack, counted from the last message. Two silences
    // of 69 s with a keep-alive between them pass, although together they last 138 s; going on to
    // 70.1 s does not.
    queue.advance(Seconds(69));
    sockets.last().receive(R"({"type":"ka"})");
    queue.advance(Seconds(69));
    EXPECT_EQ(states.back(), State::live);
    queue.advance(Seconds(1.1));
    ASSERT_EQ(reports.names(), std::vector<std::string>{"live connection stalled"});
    EXPECT_EQ(*reports.events()[0].props.at("detail").string(), "no keep-alive");
    // The count starts at 1 again because the keep-alive had cleared the two earlier failures.
    EXPECT_EQ(*reports.events()[0].props.at("failures").number(), 1);
}

TEST_F(LiveConnectionTest, FailuresAreReportedOnTheFirstAndEveryTenthAndWaitAtMostFiveMinutes) {
    live->start();
    std::vector<double> waits;
    std::vector<double> reported;
    // Doubling from 2 s gives 256 s after the 8th failure and would give 512 s after the 9th, so
    // 20 rounds go well past the cap of 300 s and also reach the report of the 20th.
    for (int failure = 1; failure <= 20; ++failure) {
        reports.forget();
        const auto before = queue.now();
        ASSERT_TRUE(fail("/live")) << failure;
        for (const auto& event : reports.events())
            reported.push_back(*event.props.at("failures").number());
        // While the connection waits, the retry is the next thing due, so jumping to it both
        // measures the wait and sends the request that the next round fails.
        queue.advance(Seconds(*queue.nextDue() - queue.now()));
        waits.push_back((queue.now() - before).count());
    }
    EXPECT_THAT(reported, ElementsAre(1, 10, 20));
    EXPECT_EQ(waits[0], 2);
    EXPECT_EQ(waits[1], 4);
    EXPECT_EQ(waits[2], 8);
    EXPECT_EQ(*std::max_element(waits.begin(), waits.end()), 300);
}

// A service that accepts every subscription and then fails it at once: the back-off keeps growing
// and the failures are reported as a run, not one report each.
TEST_F(LiveConnectionTest, ASubscriptionThatFailsBeforeAnyKeepAliveDoesNotResetTheBackOff) {
    // The ack differs between cases because the keep-alive period is set there; afterSubscribing
    // then breaks the subscription, or leaves it silent.
    struct Case {
        std::string name;
        std::string ack;
        std::function<void(FakeWebSocketClient::Socket&)> afterSubscribing;
    };
    // With -60 s taken at face value the watchdog would already be overdue, and advancing by 0
    // would run it. The other two fail at once, through the end of the socket or an error message.
    const Case cases[] = {
        {"closed", R"({"type":"connection_ack"})", [](auto& socket) { socket.end("closed by the service"); }},
        {"negative keep-alive", R"({"type":"connection_ack","connectionTimeoutMs":-60000})",
         [this](auto&) { queue.advance(Seconds(0)); }},
        {"refused", R"({"type":"connection_ack"})",
         [](auto& socket) { socket.receive(R"({"type":"error","message":"busy"})"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new connection for each case starts its count at 0 and leaves the previous case's
        // pending retry behind.
        live = std::make_unique<LiveConnection>(
            LiveConnection::Services{queue, api, sockets, settings, reporter}, "d1");
        reports.forget();
        live->start();
        std::vector<double> waits;
        // Twelve attempts are enough for the wait to reach 300 s, which it does on the 9th, and
        // for the report of the 10th failure.
        for (int attempt = 1; attempt <= 12; ++attempt) {
            ASSERT_TRUE(answer("/live", 200, ticket())) << attempt;
            sockets.last().receive(c.ack);
            sockets.last().receive(R"({"type":"subscribe_success"})");
            ASSERT_TRUE(answer("/missed", 200, R"({"notices":[]})"));
            c.afterSubscribing(sockets.last());
            // A stall is a failure only once its watchdog runs; a negative period must not make one.
            if (live->failures() < attempt) {
                EXPECT_NE(c.name, "closed");
                // A negative period is replaced by the default, so the silence has to last the
                // default plus the slack before the watchdog counts a failure.
                queue.advance(Seconds(LiveConnection::defaultKeepAlive + LiveConnection::keepAliveSlack));
            }
            // An equal count on every attempt shows that neither subscribe_success nor an answered
            // catch-up has set it back.
            ASSERT_EQ(live->failures(), attempt);
            const auto before = queue.now();
            queue.advance(Seconds(*queue.nextDue() - queue.now()));
            waits.push_back((queue.now() - before).count());
        }
        EXPECT_THAT(std::vector<double>(waits.begin(), waits.begin() + 4), ElementsAre(2, 4, 8, 16));
        EXPECT_EQ(waits.back(), 300);
        std::vector<double> reported;
        for (const auto& event : reports.events())
            reported.push_back(*event.props.at("failures").number());
        EXPECT_THAT(reported, ElementsAre(1, 10)) << "a run of failures is reported on its 1st and 10th";
    }
}

TEST_F(LiveConnectionTest, AKeepAliveOrANoticeAfterSubscribingStartsTheBackOffAgain) {
    // The second message carries an event without a kind, from which no notice can be read. It
    // still proves that the service is delivering, so it clears the count like a keep-alive.
    for (const std::string healthy : {R"({"type":"ka"})", R"({"type":"data","event":"{}"})"}) {
        SCOPED_TRACE(healthy);
        live = std::make_unique<LiveConnection>(
            LiveConnection::Services{queue, api, sockets, settings, reporter}, "d1");
        live->start();
        // Three failures give a count worth clearing. The last advance runs the third retry, so a
        // ticket request is open when the loop ends.
        for (int failure = 1; failure <= 3; ++failure) {
            ASSERT_TRUE(fail("/live"));
            queue.advance(Seconds(*queue.nextDue() - queue.now()));
        }
        ASSERT_TRUE(answer("/live", 200, ticket()));
        // Before the subscription is accepted nothing proves the connection healthy.
        sockets.last().receive(healthy);
        EXPECT_EQ(live->failures(), 3);
        sockets.last().receive(R"({"type":"subscribe_success"})");
        EXPECT_EQ(live->failures(), 3);
        sockets.last().receive(healthy);
        EXPECT_EQ(live->failures(), 0);
        sockets.last().end();
        EXPECT_EQ(live->failures(), 1);
        // Had the count stayed at 3, this would be the 4th failure with a wait of 16 s.
        EXPECT_EQ((*queue.nextDue() - queue.now()).count(), 2);
    }
}

TEST_F(LiveConnectionTest, RenewsAMinuteBeforeExpiryButNotSoonerThanThirtySeconds) {
    // 3600 less 60 gives 3540 s. 90 less 60 gives 30 s, exactly the minimum. A ticket that expired
    // 10 s ago would give -70 s and is raised to 30 s, which keeps such tickets from causing
    // renewals in a tight loop.
    const std::pair<Seconds, double> cases[] = {{Seconds(3600), 3540}, {Seconds(90), 30}, {Seconds(-10), 30}};
    for (const auto& [expiresIn, renewal] : cases) {
        live->stop();
        live = std::make_unique<LiveConnection>(
            LiveConnection::Services{queue, api, sockets, settings, reporter}, "d1");
        live->onState = [this](State state) { states.push_back(state); };
        live->start();
        goLive(expiresIn);
        // Sockets of earlier passes stay in the count, so it is compared with its value now and
        // not with a fixed number.
        const auto opened = sockets.count();
        states.clear();
        advanceWithKeepAlives(renewal - 0.5);
        EXPECT_EQ(sockets.count(), opened);
        EXPECT_THAT(states, ElementsAre());
        // Goes from half a second before the renewal to half a second after it.
        queue.advance(Seconds(1));
        EXPECT_EQ(sockets.last().closedWith, WebSocket::goingAway) << "the old socket is closed";
        ASSERT_TRUE(answer("/live", 200, ticket()));
        EXPECT_EQ(sockets.count(), opened + 1);
        sockets.last().receive(R"({"type":"subscribe_success"})");
        // A renewal is a full new connection and passes through connecting again, with no waiting
        // state, since it is not a failure.
        EXPECT_THAT(states, ElementsAre(State::connecting, State::live));
        EXPECT_TRUE(openRequest("/missed")) << "a catch-up follows every subscription";
    }
}

TEST_F(LiveConnectionTest, TheDeviceGoneEndsTheConnectionWithoutRetry) {
    for (const auto& [status, signedOut] : {std::pair{401, true}, std::pair{404, false}}) {
        live = std::make_unique<LiveConnection>(
            LiveConnection::Services{queue, api, sockets, settings, reporter}, "d1");
        // The recorders are shared by both passes, and the new connection has no callbacks until
        // they are set below.
        states.clear();
        gone.clear();
        live->onState = [this](State state) { states.push_back(state); };
        live->onGone = [this](bool value) { gone.push_back(value); };
        reports.forget();
        live->start();
        ASSERT_TRUE(answer("/live", status));
        EXPECT_THAT(states, ElementsAre(State::connecting, State::off));
        EXPECT_THAT(gone, ElementsAre(signedOut));
        // A device that is gone is an answer and not a failure, so nothing is reported and no
        // retry is planned. The 600 s below are twice the longest back-off.
        EXPECT_TRUE(reports.names().empty());
        queue.advance(Seconds(600));
        EXPECT_FALSE(openRequest("/live"));
    }
}

TEST_F(LiveConnectionTest, AStoppedConnectionsLateAnswersChangeNothing) {
    live->start();
    // The request is kept so that it can still be answered after the stop. A 401 is used because
    // on a running connection it would call onGone.
    const auto ticketRequest = *openRequest("/live");
    live->stop();
    http.answer(ticketRequest, 401);
    settle();
    EXPECT_TRUE(gone.empty()) << "a stopped connection never reports the device gone";
    EXPECT_THAT(states, ElementsAre(State::connecting, State::off));

    live = std::make_unique<LiveConnection>(LiveConnection::Services{queue, api, sockets, settings, reporter},
                                            "d1");
    live->onMissed = [this](std::vector<MacNotice> list) { missed.push_back(std::move(list)); };
    live->start();
    ASSERT_TRUE(answer("/live", 200, ticket()));
    sockets.last().receive(R"({"type":"subscribe_success"})");
    const auto catchUp = *openRequest("/missed");
    live->stop();
    // Stopping closes the socket with the normal code, whereas stalls, renewals and reconnections
    // close it as going away.
    EXPECT_EQ(sockets.last().closedWith, WebSocket::normalClosure);
    http.answer(catchUp, 200, nlohmann::json{{"notices", {mailJson("m1")}}}.dump());
    settle();
    EXPECT_TRUE(missed.empty()) << "an old session's catch-up shows nothing";
}

TEST_F(LiveConnectionTest, EventsOfAReplacedSocketAreDroppedAndCannotTearDownTheCurrentOne) {
    live->start();
    goLive();
    // This reference is used after the socket has been replaced, so the fake has to keep closed
    // sockets alive.
    auto& old = sockets.last();
    live->connectNow();
    EXPECT_EQ(old.closedWith, WebSocket::goingAway);
    ASSERT_TRUE(answer("/live", 200, ticket()));
    auto& current = sockets.last();
    ASSERT_NE(&old, &current);
    // The fake delivers nothing of a closed socket; a late event of the old one could only come
    // through its handler, which is tied to the old socket.
    old.events.ended("late failure of the old socket");
    old.events.sendFailed("late send failure");
    old.events.text(nlohmann::json{{"type", "data"}, {"event", mailJson("m9").dump()}}.dump());
    // Taken for events of the current socket, the first two would have closed it and raised the
    // count, and the third would have delivered a perfectly readable mail.
    EXPECT_TRUE(current.open());
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(live->failures(), 0);
}

TEST_F(LiveConnectionTest, ConnectNowCutsThePendingRetryShortAndResetsTheCount) {
    live->start();
    ASSERT_TRUE(fail("/live"));
    // The first call finds no open request while the 2 s retry is pending, so the right-hand side
    // advances the time and then fails the retry. The next retry is then due after 4 s.
    ASSERT_TRUE(fail("/live") || (queue.advance(Seconds(2)), fail("/live")));
    EXPECT_EQ(live->failures(), 2);
    live->connectNow();
    EXPECT_EQ(live->failures(), 0);
    EXPECT_TRUE(openRequest("/live"));
    // Ten seconds go past the 4 s at which the cancelled retry was due. The three requests are the
    // two that failed and the one from connectNow.
    queue.advance(Seconds(10));
    EXPECT_EQ(requestsTo("/live"), 3u) << "the retry that was pending does not connect again";
}

TEST_F(LiveConnectionTest, AFailedCatchUpKeepsItsStartSoTheNextOneFetchesTheGap) {
    const auto start = queue.wallNow();
    settings.set("liveLastHeard", InternetDate::formatWithFractions(start));
    // The marker is ten minutes old, so a request from the marker cannot be mistaken for one that
    // falls back to the last hour.
    queue.advance(Seconds(600));
    live->start();
    ASSERT_TRUE(answer("/live", 200, ticket()));
    sockets.last().receive(R"({"type":"subscribe_success"})");
    ASSERT_TRUE(openRequest("since=" + InternetDate::format(start)));
    // A live notice while the catch-up is under way does not move the marker past the gap...
    queue.advance(Seconds(5));
    // The notice itself is delivered at once; only the marker is held back. Moving it to this
    // moment would lose the ten minutes before it if the catch-up fails, as it does next.
    data(mailJson("m1"));
    EXPECT_EQ(notices.size(), 1u);
    ASSERT_TRUE(answer("/missed", 500));
    EXPECT_EQ(settings.get<std::string>("liveLastHeard"), InternetDate::formatWithFractions(start));
    // ...nor after it failed.
    data(mailJson("m2"));
    EXPECT_EQ(settings.get<std::string>("liveLastHeard"), InternetDate::formatWithFractions(start));
    // The next subscription asks from the gap's start, and only its success moves the marker on.
    live->connectNow();
    ASSERT_TRUE(answer("/live", 200, ticket()));
    sockets.last().receive(R"({"type":"subscribe_success"})");
    ASSERT_TRUE(answer("since=" + InternetDate::format(start), 200, R"({"notices":[]})"));
    // The successful catch-up covers everything up to now, so the marker jumps to the present, and
    // from here on live notices move it again.
    EXPECT_EQ(settings.get<std::string>("liveLastHeard"), InternetDate::formatWithFractions(queue.wallNow()));
    queue.advance(Seconds(3));
    data(mailJson("m3"));
    EXPECT_EQ(settings.get<std::string>("liveLastHeard"), InternetDate::formatWithFractions(queue.wallNow()));
}

TEST_F(LiveConnectionTest, AStoredMarkerOfAnotherTypeCountsAsNone) {
    // A number where a date text is expected must neither fail nor be converted; the catch-up asks
    // for the last hour, as it does with no marker.
    settings.set("liveLastHeard", 12);
    live->start();
    ASSERT_TRUE(answer("/live", 200, ticket()));
    sockets.last().receive(R"({"type":"subscribe_success"})");
    EXPECT_TRUE(openRequest("since=" + InternetDate::format(queue.wallNow() - std::chrono::hours(1))));
}

TEST_F(LiveConnectionTest, ATicketForAnAddressThatIsNotSecureIsRefusedLikeABadTicket) {
    live->start();
    ASSERT_TRUE(answer("/live", 200, ticket(Seconds(3600), "ws://live.example/event")));
    // The address is checked before any socket is opened, so the token is not sent over it. The
    // refusal then takes the path of a failed ticket, with a report and a retry.
    EXPECT_EQ(sockets.count(), 0u);
    EXPECT_EQ(states.back(), State::waiting);
    EXPECT_EQ(reports.names(), std::vector<std::string>{"live ticket not fetched"});
}

TEST_F(LiveConnectionTest, RefusalsAndSendFailuresAreFailuresOfTheCurrentSocket) {
    live->start();
    goLive();
    reports.forget();
    // This arrives on a subscription that is already live and still ends it. The errors array
    // becomes the report's detail as JSON text.
    sockets.last().receive(R"({"type":"subscribe_error","errors":[{"errorType":"Unauthorized"}]})");
    EXPECT_EQ(states.back(), State::waiting);
    EXPECT_EQ(sockets.last().closedWith, WebSocket::goingAway);
    queue.advance(Seconds(2));
    ASSERT_TRUE(answer("/live", 200, ticket()));
    // This socket has not been subscribed and has had no keep-alive, so the failed send adds to
    // the refusal and makes the count 2.
    sockets.last().failSend();
    EXPECT_EQ(states.back(), State::waiting);
    EXPECT_EQ(live->failures(), 2);
    EXPECT_EQ(reports.names(), std::vector<std::string>{"live refused"})
        << "the 2nd failure in a row is not reported";
    EXPECT_EQ(*reports.events()[0].props.at("detail").string(), R"([{"errorType":"Unauthorized"}])");
}

} // namespace
} // namespace pelloro
