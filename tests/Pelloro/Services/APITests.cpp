// The service client against the stand-in service on loopback: what goes on the wire, how every kind
// of answer comes back, time-outs, cancellation, answers that do not decode and identifiers that are
// refused. The path builders and the failure rule are also checked on their own.
#include "Fakes/FakeCookieStore.h"
#include "Fakes/FakeSettingsStore.h"
#include "Pelloro/Services/API.h"
#include "Pelloro/Services/ServiceAnswers.h"
#include "Platform/Linux/GLibMainQueue.h"
#include "Platform/Linux/SoupHttpClient.h"
#include "Support/ClosedPort.h"
#include "Support/DevService.h"
#include "Support/MainLoop.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pelloro {
namespace {

using nlohmann::json;

// Each case pairs a built path with the exact text it must give, so no service is needed. Reserved
// characters are percent-encoded: "d?x=1#f" becomes "d%3Fx%3D1%23f" and cannot open a query or
// fragment. A "%" becomes "%25", so "%2F..%2F" arrives as literal text and is not decoded into
// slashes. "..." passes because just "." and ".." have a special meaning as segments. In a query
// value ":" stays, while "+" becomes "%2B", since many servers read a bare plus as a space.
TEST(APIPaths, EachCallsPathWithItsIdentifiersAsSingleEscapedSegments) {
    const std::pair<API::Path, std::string> cases[] = {
        {API::Paths::device(), "/api/me/mac-device"},
        {API::Paths::live("device-1"), "/api/me/mac-device/device-1/live"},
        {API::Paths::missed("device-1", "2026-03-01T08:00:00Z"),
         "/api/me/mac-device/device-1/missed?since=2026-03-01T08:00:00Z"},
        {API::Paths::notificationAction("b1", "t_9"), "/api/businesses/b1/threads/t_9/notification-action"},
        {API::Paths::drafts("b1"), "/api/businesses/b1/drafts"},
        {API::Paths::draft("b1", "draft-3"), "/api/businesses/b1/drafts/draft-3"},
        {API::Paths::sendDraft("b1", "draft-3"), "/api/businesses/b1/drafts/draft-3/send"},
        {API::Paths::testNotification(), "/api/me/push-devices/test"},
        // Whatever an identifier holds stays inside its own segment or value.
        {API::Paths::live("a b"), "/api/me/mac-device/a%20b/live"},
        {API::Paths::live("d?x=1#f"), "/api/me/mac-device/d%3Fx%3D1%23f/live"},
        {API::Paths::live("%2F..%2F"), "/api/me/mac-device/%252F..%252F/live"},
        {API::Paths::live("..."), "/api/me/mac-device/.../live"},
        {API::Paths::draft("b;1", "d\\2"), "/api/businesses/b%3B1/drafts/d%5C2"},
        {API::Paths::drafts("zürich"), "/api/businesses/z%C3%BCrich/drafts"},
        {API::Paths::missed("d1", "2026-03-01T08:00:00+01:00"),
         "/api/me/mac-device/d1/missed?since=2026-03-01T08:00:00%2B01:00"},
        {API::Paths::missed("d1", "x&since=y#z"), "/api/me/mac-device/d1/missed?since=x%26since%3Dy%23z"},
    };
    for (const auto& [path, text] : cases) {
        // A path carries its own verdict: no problem means that its text may be sent.
        EXPECT_EQ(path.problem(), std::nullopt) << text;
        EXPECT_EQ(path.text(), text);
    }
}

// Empty, "." and ".." identifiers are refused because they would change which route the path
// names, and so is one holding a "/", although escaping could express it. The message must name
// the kind of identifier and show it escaped, as in "t%2F1" for "t/1". A time that is missing and
// a path without its leading "/" are refused in the same way.
TEST(APIPaths, AnIdentifierThatCannotBeASegmentIsRefusedWithWhatItIs) {
    const std::pair<API::Path, std::string> cases[] = {
        {API::Paths::live(""), "device id \"\""},
        {API::Paths::live("."), "device id \".\""},
        {API::Paths::live(".."), "device id \"..\""},
        {API::Paths::live("../../admin"), "device id \"..%2F..%2Fadmin\""},
        {API::Paths::missed("/", "2026-03-01T08:00:00Z"), "device id \"%2F\""},
        {API::Paths::notificationAction("b1", "t/1"), "thread id \"t%2F1\""},
        {API::Paths::notificationAction("..", "t1"), "business id \"..\""},
        {API::Paths::drafts(""), "business id \"\""},
        {API::Paths::draft("b1", ".."), "draft id \"..\""},
        {API::Paths::sendDraft("b1", "d/send"), "draft id \"d%2Fsend\""},
        {API::Paths::missed("d1", ""), "since no time"},
        {API::Path("api/me"), "starts with \"/\""},
    };
    for (const auto& [path, part] : cases) {
        ASSERT_TRUE(path.problem()) << part;
        EXPECT_NE(path.problem()->find(part), std::string::npos) << *path.problem();
        // A refused path has empty text, so a caller that overlooks the problem still gets no
        // half-built path to send.
        EXPECT_EQ(path.text(), "");
    }
    // The closing "/" is what gets this 501-character identifier refused. With a limit of 200
    // characters for the whole message, the identifier has to be shortened in it.
    const auto longId = std::string(500, 'x') + "/";
    ASSERT_TRUE(API::Paths::live(longId).problem());
    EXPECT_LT(API::Paths::live(longId).problem()->size(), 200u) << "a hostile id does not flood the message";
}

// Code and message fall back independently of each other. With an error of 7 and a text message,
// the code becomes "http_400" but "Bad thing" is kept; with a null message, the code "not_found"
// is kept and the message is made from the status. A body that is not a JSON object, is not valid
// UTF-8 or is 50,000 unclosed brackets must give both fallbacks rather than throw or exhaust the
// stack.
TEST(APIFailure, TakesTheServicesCodeAndMessageWhenTheyAreText) {
    const std::pair<std::pair<int, std::string>, API::Failure> cases[] = {
        {{401, R"({"error":"unauthorized","message":"Sign in to Pelloro first."})"},
         {401, "unauthorized", "Sign in to Pelloro first."}},
        {{400, R"({"error":7,"message":"Bad thing"})"}, {400, "http_400", "Bad thing"}},
        {{404, R"({"error":"not_found","message":null})"}, {404, "not_found", "Pelloro answered 404."}},
        {{502, "<html><body>Bad gateway</body></html>"}, {502, "http_502", "Pelloro answered 502."}},
        {{500, R"(["error","message"])"}, {500, "http_500", "Pelloro answered 500."}},
        {{503, ""}, {503, "http_503", "Pelloro answered 503."}},
        {{500, std::string(50000, '[')}, {500, "http_500", "Pelloro answered 500."}},
        {{429, "{\"error\":\"slow\xff\"}"}, {429, "http_429", "Pelloro answered 429."}},
    };
    for (const auto& [answer, failure] : cases) {
        // The body is cut to 60 characters in the output because one case is 50,000 long.
        EXPECT_EQ(API::failureOf(answer.first, answer.second), failure) << answer.second.substr(0, 60);
    }
    EXPECT_EQ(API::describe(API::Error(API::Failure{401, "unauthorized", "Sign in."})), "Sign in.");
}

// Runs a real client against a service process of its own for each test. Requests go out through
// api_, with cookies taken from the fake store; a second client talks to the service's control
// routes to script answers and to read back what was received. The helpers turn the main loop
// until an outcome arrives, so test bodies read as if the calls were synchronous.
class APITest : public ::testing::Test {
protected:
    void SetUp() override {
        service_ = DevService::start();
        // Skipping returns from SetUp and the test body does not run, so the optionals and api_
        // left empty here are not touched.
        if (!service_)
            GTEST_SKIP() << "devservice not available: " << DevService::lastProblem();
        // Written with a trailing "/": the client must still put exactly one between host and path.
        config_.emplace(
            Config::Sources{settings_, "/usr/local/bin/pelloro-dev", {.base = service_->url("/")}, "6.1.0"});
        // The order matters: the configuration needs the service's address, the session needs the
        // configuration, and the client needs both.
        session_.emplace(cookies_, *config_);
        api_ = std::make_unique<API>(http_, *session_, *config_, queue_, API::Options{.timeout = Seconds(5)});
        signIn();
    }

    // The cookie's domain is the loopback host the service listens on, so the session counts it as
    // belonging to the service. Setting it is all that signing in takes here.
    void signIn() {
        cookies_.set({.name = "pelloro_session_token", .value = service_->session(), .domain = "127.0.0.1"});
    }

    // Starts a request with `start` (given the callback) and turns the loop until its outcome.
    template <class T>
    API::Result<T> await(const std::function<API::Task(std::function<void(API::Result<T>)>)>& start) {
        // Declared before the task, so it is destroyed after it. If the wait gives up, the task
        // goes first and a late callback cannot write into a dead result.
        std::optional<API::Result<T>> result;
        // The task must be held for the whole wait, because dropping it cancels the request and
        // the callback would then never run.
        auto task = start([&](API::Result<T> r) { result.emplace(std::move(r)); });
        // A wait that runs out is returned as a refusal, so the calling test fails with a readable
        // message instead of hanging.
        if (!runUntil([&] { return result.has_value(); }))
            return API::Error(API::Refused{"no outcome within the test's bound"});
        return std::move(*result);
    }

    template <class T>
    API::Result<T> call(std::string method, API::Path path, std::optional<API::Body> body = std::nullopt) {
        return await<T>([&](auto done) { return api_->call<T>(method, path, body, std::move(done)); });
    }

    // Like call, but the bytes of the answer come back undecoded, which suits tests about status,
    // transport and refusals.
    API::Result<std::string> raw(std::string method, API::Path path,
                                 std::optional<API::Body> body = std::nullopt) {
        return await<std::string>([&](auto done) { return api_->raw(method, path, body, std::move(done)); });
    }

    // Speaks to the service without the client under test, so a fault in that client cannot
    // distort the set-up or the evidence. The session cookie is not sent here.
    json control(std::string method, const std::string& path, std::optional<json> body = std::nullopt) {
        HttpRequest request{.method = std::move(method), .url = service_->url(path)};
        if (body)
            request.body = body->dump();
        auto result = sendAndWait(controlClient_, std::move(request));
        auto* answer = std::get_if<HttpResponse>(&result);
        // Anything but a 200 marks the test as failed and gives null. The size of a null value is
        // 0, so the recorded failure is what keeps a broken control call from passing as "no
        // requests".
        if (!answer || answer->status != 200) {
            ADD_FAILURE() << "control " << path << " failed";
            return nullptr;
        }
        // Parsing with exceptions off gives a discarded value on bad JSON instead of throwing.
        return json::parse(answer->body, nullptr, false);
    }

    // Scripts how the service answers a coming request: "path" picks the route, and the other keys
    // set the status, body, headers, delay or number of uses.
    void fault(json fault) { control("POST", "/_control/next", std::move(fault)); }
    json requests(const std::string& path) {
        // The path is escaped as a query value, so one holding "?", "#" or a space still selects
        // the right records.
        return control("GET", "/_control/requests?path=" + API::Paths::queryValue(path));
    }

    // Headers are recorded as name and value pairs. Names are compared without regard to case, as
    // HTTP requires, and the first match wins. No value means that the header was absent, which
    // differs from an empty one.
    static std::optional<std::string> header(const json& request, const std::string& name) {
        for (const auto& field : request["headers"])
            if (strcasecmp(field[0].get<std::string>().c_str(), name.c_str()) == 0)
                return field[1].get<std::string>();
        return std::nullopt;
    }

    // Gives an empty string on failure, since a fatal assertion cannot be used in a function that
    // returns a value. Callers that build paths from it would then get a refused path.
    std::string registerDevice() {
        auto answer =
            call<DeviceAnswer>("POST", API::Paths::device(), API::Body{{"install", config_->install()}});
        EXPECT_TRUE(answer) << (answer ? "" : API::describe(answer.error()));
        return answer ? answer.value().id : "";
    }

    // Members are destroyed in reverse order, so the client goes first, before the session,
    // configuration, queue and HTTP client it was built on, and the service goes last.
    std::unique_ptr<DevService> service_;
    GLibMainQueue queue_;
    SoupHttpClient http_;
    SoupHttpClient controlClient_;
    FakeSettingsStore settings_;
    // Answers are posted to the queue rather than given at once, so cookies arrive on a later turn
    // of the loop. The queue must therefore be declared above this member.
    FakeCookieStore cookies_{[this](std::function<void()> work) { queue_.post(std::move(work)); }};
    std::optional<Config> config_;
    std::optional<WebSession> session_;
    std::unique_ptr<API> api_;
};

TEST_F(APITest, RequestsCarryTheSessionOriginAndUserAgentAndJsonOnlyWithABody) {
    // A cookie for another domain, which must not show up in the Cookie header compared below.
    cookies_.set({.name = "tracker", .value = "1", .domain = "ads.example"});
    const auto device = registerDevice();
    ASSERT_FALSE(device.empty());
    auto ticket = call<TicketAnswer>("GET", API::Paths::live(device));
    ASSERT_TRUE(ticket) << API::describe(ticket.error());
    EXPECT_EQ(ticket.value().live.channel, "/mac/" + device);
    EXPECT_FALSE(ticket.value().live.token.empty());

    const auto posts = requests("/api/me/mac-device");
    ASSERT_EQ(posts.size(), 1u);
    const auto& post = posts[0];
    EXPECT_EQ(post["method"], "POST");
    EXPECT_EQ(header(post, "Content-Type"), "application/json");
    // Compared as parsed JSON, so spacing and key order do not matter.
    EXPECT_EQ(json::parse(post["body"].get<std::string>()), (json{{"install", config_->install()}}));

    const auto gets = requests("/api/me/mac-device/" + device + "/live");
    ASSERT_EQ(gets.size(), 1u) << "one \"/\" between the base and the path";
    const auto& get = gets[0];
    EXPECT_EQ(get["method"], "GET");
    EXPECT_EQ(header(get, "Content-Type"), std::nullopt);
    EXPECT_EQ(get["body"], "");

    for (const auto& request : {post, get}) {
        EXPECT_EQ(header(request, "Origin"), service_->url());
        // The configured base ends in "/", but an origin must not. Falling back to "/" makes a
        // missing header fail as well.
        EXPECT_FALSE(header(request, "Origin").value_or("/").ends_with('/'));
        EXPECT_EQ(header(request, "User-Agent"), WebSession::userAgent(*config_));
        // The whole header is compared, so an additional cookie such as the tracker would fail it.
        EXPECT_EQ(header(request, "Cookie"), service_->sessionCookie());
    }
}

TEST_F(APITest, MissedNoticesSkipABadElementAndTheTimeGoesAsItIs) {
    const auto device = registerDevice();
    // Two notices are queued and the second has a kind the decoder does not know. The answer must
    // still decode, with one notice kept and one counted as skipped.
    control("POST", "/_control/notices",
            json::parse(R"([{"kind":"read","threadId":"t1","at":"2026-03-01T00:00:00Z"},
                            {"kind":"carrier-pigeon","at":"2026-03-01T00:00:00Z"}])"));
    auto missed = call<MissedAnswer>("GET", API::Paths::missed(device, "2026-02-01T00:00:00Z"));
    ASSERT_TRUE(missed) << API::describe(missed.error());
    ASSERT_EQ(missed.value().notices.size(), 1u);
    ASSERT_TRUE(missed.value().notices[0].read());
    EXPECT_EQ(missed.value().notices[0].read()->threadId, "t1");
    EXPECT_EQ(missed.value().skipped, 1u);
    EXPECT_EQ(requests("/api/me/mac-device/" + device + "/missed")[0]["query"], "since=2026-02-01T00:00:00Z");
}

TEST_F(APITest, AnEscapedIdentifierReachesTheServiceAsOneSegment) {
    // Had the "?" or "#" been sent bare, the path would have ended there and missed the live
    // route. The 404 about an unregistered device shows that the route matched and looked the
    // identifier up.
    auto answer = raw("GET", API::Paths::live("dev ice?#1"));
    ASSERT_FALSE(answer);
    ASSERT_TRUE(answer.failure()) << API::describe(answer.error());
    EXPECT_EQ(*answer.failure(), (API::Failure{404, "not_found", "This device is not registered."}));
    EXPECT_EQ(requests("/api/me/mac-device/dev ice?#1/live").size(), 1u);
}

TEST_F(APITest, NoContentGivesEmptyBytesAndAnEmptyRecord) {
    // Used twice: once for the raw bytes and once for the decoded record.
    fault({{"path", "/api/me/push-devices/test"}, {"status", 204}, {"body", ""}, {"times", 2}});
    auto bytes = raw("POST", API::Paths::testNotification(), API::Body{{"deviceId", "device-0"}});
    ASSERT_TRUE(bytes) << API::describe(bytes.error());
    EXPECT_EQ(bytes.value(), "");
    auto empty = call<Empty>("POST", API::Paths::testNotification(), API::Body{});
    EXPECT_TRUE(empty) << API::describe(empty.error());
    EXPECT_EQ(requests("/api/me/push-devices/test")[1]["body"], "{}") << "an empty body is still an object";
}

TEST_F(APITest, AnswersOutside2xxBecomeFailuresWithTheServicesCodeAndMessage) {
    struct Case {
        json fault;
        API::Failure failure;
    };
    const Case cases[] = {
        {{{"status", 400}, {"body", R"({"error":7,"message":"Bad thing"})"}}, {400, "http_400", "Bad thing"}},
        {{{"status", 502},
          {"body", "<html><body>Bad gateway</body></html>"},
          {"headers", {{"Content-Type", "text/html"}}}},
         {502, "http_502", "Pelloro answered 502."}},
        // A redirect is not followed, so the session never goes to another host.
        {{{"status", 302}, {"body", ""}, {"headers", {{"Location", "https://elsewhere.example/"}}}},
         {302, "http_302", "Pelloro answered 302."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault.dump());
        auto f = c.fault;
        // The cases hold just the answer; the route is the same for all of them and is added here.
        f["path"] = "/api/me/push-devices/test";
        fault(f);
        auto answer = raw("POST", API::Paths::testNotification(), API::Body{});
        ASSERT_TRUE(answer.failure()) << (answer ? "succeeded" : API::describe(answer.error()));
        EXPECT_EQ(*answer.failure(), c.failure);
    }

    // Without cookies the client does not refuse by itself: the 401 and its text come from the
    // service.
    cookies_.clear();
    auto signedOut = call<DeviceAnswer>("POST", API::Paths::device(), API::Body{{"install", "i"}});
    ASSERT_TRUE(signedOut.failure());
    EXPECT_EQ(*signedOut.failure(), (API::Failure{401, "unauthorized", "Sign in to Pelloro first."}));
    EXPECT_EQ(API::describe(signedOut.error()), "Sign in to Pelloro first.");
    EXPECT_EQ(header(requests("/api/me/mac-device").back(), "Cookie"), std::nullopt)
        << "no cookies: no Cookie header, and the request still goes";
}

TEST_F(APITest, ATimeOutAndAnUnreachableServiceAreTransportFailuresNotServiceFailures) {
    // A time-out far shorter than the service's delay.
    API hasty(http_, *session_, *config_, queue_, API::Options{.timeout = Seconds(0.3)});
    // The delay is ten times the client's limit of 0.3 seconds, so a slow machine does not change
    // the outcome.
    fault({{"path", "/api/me/push-devices/test"}, {"delayMs", 3000}});
    auto late = await<std::string>([&](auto done) {
        return hasty.raw("POST", API::Paths::testNotification(), API::Body{}, std::move(done));
    });
    ASSERT_FALSE(late);
    auto* timedOut = std::get_if<HttpFailure>(&late.error());
    ASSERT_TRUE(timedOut) << API::describe(late.error());
    EXPECT_EQ(timedOut->kind, HttpFailure::Kind::timedOut);
    // There is no service failure to read, as no status ever arrived. Callers can tell "the
    // service said no" from "the service was not reached".
    EXPECT_EQ(late.failure(), nullptr);

    // Nothing listens on this port, so the connection is refused at once and no time-out is
    // involved.
    const Config away({settings_, "", {.base = "http://127.0.0.1:" + std::to_string(closedPort())}, "6.1.0"});
    const WebSession awaySession(cookies_, away);
    API awayApi(http_, awaySession, away, queue_);
    std::optional<API::Result<std::string>> result;
    auto task = awayApi.raw("GET", API::Paths::device(), std::nullopt,
                            [&](API::Result<std::string> r) { result.emplace(std::move(r)); });
    ASSERT_TRUE(runUntil([&] { return result.has_value(); }));
    ASSERT_FALSE(*result);
    auto* unreachable = std::get_if<HttpFailure>(&result->error());
    ASSERT_TRUE(unreachable) << API::describe(result->error());
    EXPECT_EQ(unreachable->kind, HttpFailure::Kind::unreachable);
}

TEST_F(APITest, ACancelledRequestNeverCallsBackWhetherWaitingForCookiesOrForTheAnswer) {
    // Waiting for cookies: a store that answers only when told.
    FakeCookieStore slowCookies;
    const WebSession slowSession(slowCookies, *config_);
    API slowApi(http_, slowSession, *config_, queue_);
    bool called = false;
    {
        auto task = slowApi.raw("POST", API::Paths::testNotification(), API::Body{},
                                [&](API::Result<std::string>) { called = true; });
    }
    // The store still holds one question although the task that asked it is gone. Answering it now
    // must neither send the request nor call back.
    EXPECT_EQ(slowCookies.deliver(), 1u);

    // Waiting for the answer: the request reaches the service and is dropped while it is delayed.
    fault({{"path", "/api/me/push-devices/test"}, {"delayMs", 1000}});
    auto inFlight = api_->raw("POST", API::Paths::testNotification(), API::Body{},
                              [&](API::Result<std::string>) { called = true; });
    // Each harmless request turns the loop, which lets the pending one go out. The bound of 50
    // turns keeps the test from spinning forever if it never does.
    for (int turn = 0; turn < 50 && requests("/api/me/push-devices/test").empty(); ++turn)
        ASSERT_TRUE(raw("GET", "/api/version"));
    ASSERT_EQ(requests("/api/me/push-devices/test").size(), 1u) << "the request reached the service";
    inFlight.cancel();
    // Answered well after the dropped one would have been.
    fault({{"path", "/api/version"}, {"delayMs", 1500}});
    // This answer takes 1.5 seconds against 1 second for the dropped one, so a callback that
    // survived cancellation would have had time to run. It stays below the client's limit of 5
    // seconds.
    ASSERT_TRUE(raw("GET", "/api/version"));

    // Both callbacks set the same flag, so this covers both ways of cancelling: leaving the scope
    // and calling cancel.
    EXPECT_FALSE(called);
    EXPECT_EQ(requests("/api/me/push-devices/test").size(), 1u)
        << "the one dropped while waiting never went out";
}

TEST_F(APITest, ACallbackMayDropItsOwnTask) {
    std::optional<API::Task> task;
    bool called = false;
    // The callback must not run before raw returns; otherwise this assignment would refill the
    // optional after the reset, and the last check would fail.
    task = api_->raw("GET", "/api/version", std::nullopt, [&](API::Result<std::string> result) {
        called = true;
        EXPECT_TRUE(result);
        // Destroys the task while its own callback is still running, so the client has to keep the
        // callback alive until it returns.
        task.reset();
    });
    ASSERT_TRUE(runUntil([&] { return called; }));
    EXPECT_FALSE(task);
}

// A success status alone is not enough: the body must decode too, and the error names the place,
// such as "device.id" for an id of 42. An empty body with status 200 is read as an empty object,
// so it fails on the missing "device" key rather than as corrupt data. An error at the top level
// has an empty path.
TEST_F(APITest, AnAnswerThatDoesNotDecodeFailsWithTheDecodersError) {
    struct Case {
        json fault;
        DecodeError::Kind kind;
        std::string where;
    };
    const Case cases[] = {
        {{{"malformed", true}}, DecodeError::Kind::dataCorrupted, ""},
        {{{"status", 200}, {"body", R"({"device":{}})"}}, DecodeError::Kind::keyNotFound, "device.id"},
        {{{"status", 200}, {"body", R"({"device":{"id":42}})"}},
         DecodeError::Kind::typeMismatch,
         "device.id"},
        {{{"status", 200}, {"body", ""}}, DecodeError::Kind::keyNotFound, "device"},
        {{{"status", 201}, {"body", "[]"}}, DecodeError::Kind::typeMismatch, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault.dump());
        auto f = c.fault;
        f["path"] = "/api/me/mac-device";
        fault(f);
        auto answer = call<DeviceAnswer>("POST", API::Paths::device(), API::Body{{"install", "i"}});
        ASSERT_FALSE(answer);
        auto* error = std::get_if<DecodeError>(&answer.error());
        ASSERT_TRUE(error) << API::describe(answer.error());
        EXPECT_EQ(error->kind(), c.kind);
        EXPECT_EQ(error->pathText(), c.where);
    }
}

// Four cases have a path that carries a problem. The last has a good path, but its body holds
// bytes that are not UTF-8 and so cannot be written as JSON. Both kinds must still come back
// through the callback, as a refusal saying that nothing was sent.
TEST_F(APITest, RefusedIdentifiersAndUnwritableBodiesSendNothing) {
    const std::pair<API::Path, std::optional<API::Body>> cases[] = {
        {API::Paths::live(".."), std::nullopt},
        {API::Paths::missed("", "2026-03-01T00:00:00Z"), std::nullopt},
        {API::Paths::notificationAction("b1", "../../me/mac-device"), API::Body{{"action", "done"}}},
        {API::Paths::sendDraft("b1", "."), API::Body{}},
        {API::Paths::testNotification(), API::Body{{"deviceId", "\xff\xfe"}}},
    };
    for (const auto& [path, body] : cases) {
        SCOPED_TRACE(path.problem().value_or(path.text()));
        auto answer = raw("POST", path, body);
        ASSERT_FALSE(answer);
        auto* refused = std::get_if<API::Refused>(&answer.error());
        ASSERT_TRUE(refused) << API::describe(answer.error());
        EXPECT_NE(refused->message.find("nothing was sent"), std::string::npos) << refused->message;
    }
    // Asked without a path, so a request to any route would show. Control calls are not counted in
    // this list, or it could not be empty here.
    EXPECT_EQ(control("GET", "/_control/requests").size(), 0u);
}

} // namespace
} // namespace pelloro
