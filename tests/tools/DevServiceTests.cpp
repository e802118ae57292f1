// The stand-in service answers as the service would where the app's tests rely on it: the session
// check, the error form, the download folder's edges, the sign-in cookie, the test notice and the
// control API's scripting, for loopback hosts only.
#include "Pelloro/Notifications/LiveProtocol.h"
#include "Pelloro/Web/SignInValues.h"
#include "Platform/Linux/SoupHttpClient.h"
#include "Platform/Linux/SoupWebSocketClient.h"
#include "Support/DevService.h"
#include "Support/MainLoop.h"

#include <arpa/inet.h>
#include <fstream>
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <unistd.h>

namespace pelloro {
namespace {

using nlohmann::json;

// Gives each test a service of its own, serving a small download folder, and two ways to reach it:
// call() goes through the app's HTTP client, rawStatus() writes the bytes itself. Tests script the
// service and read back what it recorded through its /_control paths, over the same port as the
// paths under test.
class DevServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run side by side apart. Tests within one program
        // reuse the name one after another, so TearDown has to remove the folder: create_symlink
        // below throws if the link is still there.
        folder_ =
            std::filesystem::temp_directory_path() / ("pelloro-devservice-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_ / "files" / "mac");
        std::ofstream(folder_ / "files" / "mac" / "latest.json") << R"({"version":"2.0"})";
        // This file lies beside the served folder, not in it, and the link inside the folder
        // points to it. Its text is what the download test looks for in answers.
        std::ofstream(folder_ / "secret") << "outside";
        std::filesystem::create_symlink(folder_ / "secret", folder_ / "files" / "mac" / "link");
        service_ = DevService::start({.downloadDir = folder_ / "files"});
        if (!service_)
            GTEST_SKIP() << "devservice not available: " << DevService::lastProblem();
    }
    // googletest runs this after a skip in SetUp as well, so the folder goes even when no service
    // started.
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // Any HTTP status, 404 or 503 included, comes back as a response to check. Only a failed
    // exchange records a test failure, and it then answers an empty response.
    HttpResponse call(std::string method, const std::string& path, std::optional<std::string> body = {},
                      bool signedIn = true) {
        // The signed-in form puts another cookie first, so the service has to find the session
        // among several.
        HttpRequest request{.method = std::move(method), .url = service_->url(path), .body = std::move(body)};
        if (signedIn)
            request.headers.emplace_back("Cookie", "other=1; " + service_->sessionCookie());
        auto result = sendAndWait(client_, std::move(request));
        if (auto* failure = std::get_if<HttpFailure>(&result)) {
            ADD_FAILURE() << path << ": " << failure->message;
            return {};
        }
        return std::get<HttpResponse>(std::move(result));
    }

    // The status line's code for `head` sent as is over a connection of its own, so that the Host
    // header is exactly what a browser on another site would send.
    int rawStatus(const std::string& head) {
        // A failed connect or a short send leaves the answer empty, which ends as a recorded
        // failure and 0, a status no test expects.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(service_->port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string answer;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::send(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size())) {
            char buffer[512];
            // One recv may bring only part of the status line, so reading goes on until its line
            // end, or until the connection closes or fails.
            for (ssize_t n;
                 answer.find("\r\n") == std::string::npos && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
                answer.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
        // "HTTP/1.1 " is 9 characters and the code 3 more, so 12 is the least that can be parsed:
        // "HTTP/1.1 200 OK" gives 200.
        if (!answer.starts_with("HTTP/1.1 ") || answer.size() < 12) {
            ADD_FAILURE() << "no status line: " << answer;
            return 0;
        }
        return std::stoi(answer.substr(9, 3));
    }

    std::filesystem::path folder_;
    std::unique_ptr<DevService> service_;
    SoupHttpClient client_;
};

TEST_F(DevServiceTest, TheControlApiAnswersOnlyALoopbackHost) {
    const auto port = std::to_string(service_->port());
    // Refused hosts get 403, or 400 where the server library itself refuses the Host as malformed.
    const std::pair<std::string, bool> cases[] = {
        {"127.0.0.1", true},
        {"127.0.0.1:" + port, true},
        {"127.0.0.1:80", true},
        {"[::1]", true},
        {"[::1]:8080", true},
        {"localhost", true},
        {"LocalHost:9", true},
        {"attacker.example", false},
        {"attacker.example:" + port, false},
        {"127.0.0.1.attacker.example", false},
        {"localhost.attacker.example", false},
        {"127.0.0.2", false},
        {"[::2]:80", false},
        {"[::1", false},
        {"localhost:", false},
        {"localhost:80x", false},
        {"localhost@attacker.example", false},
        {"", false},
    };
    for (const auto& [host, allowed] : cases) {
        SCOPED_TRACE("Host: " + host);
        // A refused host sends itself as the new session value. The allowed hosts come first in
        // the list, so a refused request that still took effect would replace "mine" and show in
        // the state read after the loop.
        const std::string body = R"({"value":")" + (allowed ? std::string("mine") : host) + R"("})";
        const int changed = rawStatus("POST /_control/session HTTP/1.1\r\nHost: " + host +
                                      "\r\nContent-Length: " + std::to_string(body.size()) +
                                      "\r\nConnection: close\r\n\r\n" + body);
        const int read =
            rawStatus("GET /_control/state HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
        for (const int status : {changed, read}) {
            if (allowed)
                EXPECT_EQ(status, 200);
            else
                EXPECT_TRUE(status == 403 || status == 400) << status;
        }
    }
    const int noHost = rawStatus("GET /_control/state HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(noHost == 403 || noHost == 400) << "no Host at all: " << noHost;
    EXPECT_EQ(json::parse(call("GET", "/_control/state").body)["session"], "mine")
        << "only the loopback hosts changed the session";
    EXPECT_EQ(rawStatus("GET /api/version HTTP/1.1\r\nHost: attacker.example\r\nConnection: close\r\n\r\n"),
              200)
        << "the service's own paths answer any host, as the service does";
}

// The cookie store the web view keeps on disk (libsoup's, in a file), opened afresh as a new run of
// the app opens it.
std::vector<std::string> keptCookies(const std::filesystem::path& file, const std::string& url,
                                     const std::vector<std::string>& setCookies = {}) {
    // FALSE opens the store for writing as well. The jar is released on return, so a later call
    // with the same file knows only what reached the disk.
    const auto jar = Ref<SoupCookieJar>::adopt(soup_cookie_jar_db_new(file.c_str(), FALSE));
    const Owned<GUri, g_uri_unref> uri(g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr));
    for (const auto& value : setCookies)
        soup_cookie_jar_set_cookie(jar.get(), uri.get(), value.c_str());
    std::vector<std::string> names;
    // TRUE asks for the cookies as for an HTTP request, which includes those marked HttpOnly; with
    // FALSE they would be left out.
    GSList* cookies = soup_cookie_jar_get_cookie_list(jar.get(), uri.get(), TRUE);
    for (GSList* at = cookies; at; at = at->next)
        names.push_back(std::string(soup_cookie_get_name(static_cast<SoupCookie*>(at->data))) + "=" +
                        soup_cookie_get_value(static_cast<SoupCookie*>(at->data)));
    // The list and the cookies in it are the caller's to free; the names were copied out above.
    g_slist_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
    return names;
}

// Signs in both ways the service offers, stores the cookie in a jar file as the web view does,
// then opens that file a second time with no new cookies.
TEST_F(DevServiceTest, TheSignInCookieIsStillThereForTheNextRunOfTheApp) {
    // The start address is built from state(proof) and the finish address from the proof itself,
    // so both steps must use this same value.
    const std::string proof = "dev-proof-0123456789abcdefghijklmnopqrstuvw";
    const auto started = call("GET", SignIn::startAddress("", SignIn::state(proof), "/inbox"), {}, false);
    // The Location header is read from the answer itself, so the redirect to the consent page must
    // not have been followed.
    const auto consent = headerValue(started.headers, "Location").value_or("");
    ASSERT_TRUE(consent.starts_with("/dev/google/consent?token=")) << consent;
    // The first '=' is the one after "token", as the assertion above ensures, so the rest of the
    // address is the token.
    const auto token = consent.substr(consent.find('=') + 1);

    const std::pair<const char*, std::string> signIns[] = {
        {"the Google sign-in", SignIn::finishAddress("", token, proof, "/inbox")},
        {"the sign-in for trying the app by hand", "/dev/sign-in"},
    };
    for (const auto& [what, path] : signIns) {
        SCOPED_TRACE(what);
        const auto answer = call("GET", path, {}, false);
        std::vector<std::string> setCookies;
        // Header names have no fixed case, and a header may occur more than once, so all of them
        // are looked at.
        for (const auto& [name, value] : answer.headers)
            if (g_ascii_strcasecmp(name.c_str(), "Set-Cookie") == 0)
                setCookies.push_back(value);
        ASSERT_EQ(setCookies.size(), 1u);
        // Each way gets its own file, so the second cannot pass on a cookie the first one left.
        const auto store = folder_ / (std::string(what) + ".sqlite");
        EXPECT_EQ(keptCookies(store, service_->url("/inbox"), setCookies),
                  std::vector<std::string>{service_->sessionCookie()})
            << "the run that signed in";
        // libsoup's database jar writes only cookies with an expiry to disk. A cookie meant for
        // one session would pass the check above and be missing here.
        EXPECT_EQ(keptCookies(store, service_->url("/inbox")),
                  std::vector<std::string>{service_->sessionCookie()})
            << "the next run";
    }
}

// Registers a device, fetches its ticket, subscribes to the ticket's channel, then asks for test
// notices over HTTP and expects them on the socket. The callbacks only set local variables, and
// runUntil turns the main loop until one of them changes.
TEST_F(DevServiceTest, ATestNotificationComesBackOverTheLiveSocketNamingTheDevice) {
    const std::string device =
        json::parse(call("POST", "/api/me/mac-device", R"({"install":"i1"})").body)["device"]["id"];
    const auto ticket = json::parse(call("GET", "/api/me/mac-device/" + device + "/live").body)["live"];
    // The same host and token serve twice: in the protocols offered when connecting and in the
    // subscribe frame.
    const json authorization{{"host", ticket["host"]}, {"Authorization", ticket["token"]}};

    SoupWebSocketClient sockets;
    bool subscribed = false;
    std::vector<json> notices;
    std::string ended;
    // Declared after the variables its callbacks capture, so it is destroyed before them. An empty
    // closing reason is stored as "ended", so a non-empty string means the socket is gone.
    auto socket = sockets.connect({.url = ticket["url"], .protocols = LiveProtocol::protocols(authorization)},
                                  {.text =
                                       [&](std::string frame) {
                                           const auto message = LiveProtocol::read(frame);
                                           if (std::holds_alternative<LiveProtocol::Subscribed>(message))
                                               subscribed = true;
                                           // A data frame without an event becomes JSON null,
                                           // where parsing an empty string would throw.
                                           if (const auto* data = std::get_if<LiveProtocol::Data>(&message))
                                               notices.push_back(json::parse(data->event.value_or("null")));
                                       },
                                   .ended = [&](std::string why) { ended = why.empty() ? "ended" : why; }});
    socket->send(LiveProtocol::connectionInit());
    socket->send(LiveProtocol::subscribe("s1", ticket["channel"].get<std::string>(), authorization));
    // A notice asked for before the subscription stands could be missed, so the test waits for it.
    // It also stops waiting when the socket ends, and the next assertion then prints the reason.
    ASSERT_TRUE(runUntil([&] { return subscribed || !ended.empty(); })) << "no subscription";
    ASSERT_TRUE(subscribed) << ended;

    // The second request names no device, so its notice must have no device or a null one: value()
    // below answers null for an absent key.
    const std::pair<std::string, json> asks[] = {
        {json{{"deviceId", device}}.dump(), json(device)},
        {"{}", json()},
    };
    for (const auto& [body, named] : asks) {
        SCOPED_TRACE(body);
        // Without this, the first round's notice would satisfy the second round's wait at once.
        notices.clear();
        ASSERT_EQ(call("POST", "/api/me/push-devices/test", body).status, 200);
        ASSERT_TRUE(runUntil([&] { return !notices.empty() || !ended.empty(); })) << "no notice came";
        ASSERT_EQ(notices.size(), 1u) << ended;
        EXPECT_EQ(notices[0]["kind"], "test");
        EXPECT_TRUE(notices[0]["title"].is_string());
        EXPECT_TRUE(notices[0]["body"].is_string());
        EXPECT_EQ(notices[0].value("device", json()), named);
    }
    EXPECT_EQ(call("POST", "/api/me/push-devices/test", R"({"deviceId":7})").status, 400);
}

// The device is registered first, so a 401 on its paths cannot come from an unknown device. The
// business, thread and draft were never made, so a 401 there, not a 404, shows that the session is
// checked before they are looked up.
TEST_F(DevServiceTest, EveryUserPathWantsTheSessionAndAnswersInTheErrorForm) {
    const std::string device =
        json::parse(call("POST", "/api/me/mac-device", R"({"install":"i1"})").body)["device"]["id"];
    const std::vector<std::pair<std::string, std::string>> paths = {
        {"POST", "/api/me/mac-device"},
        {"GET", "/api/me/mac-device/" + device + "/live"},
        {"GET", "/api/me/mac-device/" + device + "/missed?since=2026-01-01T00:00:00Z"},
        {"POST", "/api/businesses/b/threads/t/notification-action"},
        {"POST", "/api/businesses/b/drafts"},
        {"PATCH", "/api/businesses/b/drafts/draft-1"},
        {"POST", "/api/businesses/b/drafts/draft-1/send"},
        {"POST", "/api/me/push-devices/test"},
    };
    for (const auto& [method, path] : paths) {
        SCOPED_TRACE(method + " " + path);
        auto answer = call(method, path, "{}", false);
        EXPECT_EQ(answer.status, 401);
        auto body = json::parse(answer.body);
        EXPECT_EQ(body["error"], "unauthorized");
        EXPECT_TRUE(body["message"].is_string());
    }
}

// Follows one reply from creation through its text to sending, using the id the service gave the
// draft.
TEST_F(DevServiceTest, AReplyGoesThroughDraftFillAndSend) {
    auto draft =
        json::parse(call("POST", "/api/businesses/b1/drafts", R"({"mode":"reply","parentId":"m1"})").body);
    const std::string id = draft["draft"]["id"];
    EXPECT_TRUE(draft["draft"]["html"].is_string());
    EXPECT_EQ(call("PATCH", "/api/businesses/b1/drafts/" + id, R"({"html":"<p>Yes</p>"})").status, 200);
    EXPECT_EQ(call("POST", "/api/businesses/b1/drafts/" + id + "/send", "{}").status, 200);
    EXPECT_EQ(call("POST", "/api/businesses/b1/drafts/" + id + "/send", "{}").status, 404)
        << "sent once only";
    // The list must hold one entry with the patched text: the refused second send added nothing,
    // and the text sent is the PATCH's, not the one the draft began with.
    auto state = json::parse(call("GET", "/_control/state").body);
    ASSERT_EQ(state["sent"].size(), 1u);
    EXPECT_EQ(state["sent"][0]["html"], "<p>Yes</p>");
}

TEST_F(DevServiceTest, TicketsAndMissedNoticesAreForRegisteredDevicesOnly) {
    EXPECT_EQ(call("GET", "/api/me/mac-device/device-77/live").status, 404);
    const std::string device =
        json::parse(call("POST", "/api/me/mac-device", R"({"install":"i1"})").body)["device"]["id"];
    // The install value decides the device: sending "i1" again must answer the same id, not
    // register another.
    EXPECT_EQ(json::parse(call("POST", "/api/me/mac-device", R"({"install":"i1"})").body)["device"]["id"],
              device)
        << "the same installation keeps its device";
    auto live = json::parse(call("GET", "/api/me/mac-device/" + device + "/live").body)["live"];
    for (const char* key : {"url", "host", "channel", "token", "expiresAt"})
        EXPECT_TRUE(live[key].is_string()) << key;

    // The two notices lie on either side of the time asked for below: with since at 1 February,
    // the one of 1 January is left out and the one of 1 March is answered.
    call(
        "POST", "/_control/notices",
        R"([{"kind":"mail","id":"old","at":"2026-01-01T00:00:00Z"},{"kind":"mail","id":"new","at":"2026-03-01T00:00:00Z"}])");
    auto missed =
        json::parse(call("GET", "/api/me/mac-device/" + device + "/missed?since=2026-02-01T00:00:00Z").body);
    ASSERT_EQ(missed["notices"].size(), 1u);
    EXPECT_EQ(missed["notices"][0]["id"], "new");
    // A since that is no time must be refused, not read as "everything" or "nothing".
    EXPECT_EQ(call("GET", "/api/me/mac-device/" + device + "/missed?since=yesterday").status, 400);
}

// The reports are posted without the session cookie, so this path must work for an app that is not
// signed in.
TEST_F(DevServiceTest, ReportBatchesAreKeptOrRefusedAsTheServiceWould) {
    EXPECT_EQ(
        call("POST", "/api/mac/report", R"({"events":[{"name":"launched"}],"dropped":0})", false).status,
        200);
    EXPECT_EQ(call("POST", "/api/mac/report", R"({"no":"events"})", false).status, 400);
    // Spaces inside an empty array keep the JSON valid, so only its size, 1,100,013 bytes, can be
    // the reason for the refusal.
    EXPECT_EQ(
        call("POST", "/api/mac/report", R"({"events":[)" + std::string(1100000, ' ') + "]}", false).status,
        413);
    // One report shows that neither refused batch was kept.
    auto reports = json::parse(call("GET", "/_control/reports").body);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["events"][0]["name"], "launched");
}

TEST_F(DevServiceTest, ServesTheDownloadFolderAndNothingOutsideIt) {
    EXPECT_EQ(call("GET", "/mac/latest.json").body, R"({"version":"2.0"})");
    // Two folders up from files/mac is where "secret" really lies, so these paths lead to an
    // existing file if followed. The set covers the link, the dots written plainly and
    // percent-encoded, a folder and a dotted name.
    for (const char* path :
         {"/mac/link", "/mac/../../secret", "/mac/%2e%2e/%2e%2e/secret", "/mac/", "/.hidden"}) {
        SCOPED_TRACE(path);
        auto answer = call("GET", path);
        EXPECT_EQ(answer.status, 404);
        // Also fails a 404 that still carries the file's text.
        EXPECT_EQ(answer.body.find("outside"), std::string::npos);
    }
}

TEST_F(DevServiceTest, OnlyTheBenchmarksInboxIsShownWithoutSignInAndAnswersItsBeacon) {
    // Runs a second service beside the fixture's, so the same checks go over both and differ only
    // in the expected values.
    PELLORO_START_DEVSERVICE_OR_SKIP(bench, {.benchRows = 3});
    struct Case {
        const char* name;
        const DevService& service;
        bool inboxShown;
        int beacon;
    };
    for (const Case& test : {Case{"plain", *service_, false, 404}, Case{"benchmarks'", *bench, true, 204}}) {
        SCOPED_TRACE(test.name);
        // Sends no cookie. A failed exchange gives 0, which matches none of the statuses expected
        // below.
        auto get = [this, &test](const std::string& path) {
            auto result = sendAndWait(client_, HttpRequest{.method = "GET", .url = test.service.url(path)});
            return std::holds_alternative<HttpResponse>(result) ? std::get<HttpResponse>(result).status : 0;
        };
        auto page = sendAndWait(client_, HttpRequest{.method = "GET", .url = test.service.url("/inbox")});
        ASSERT_TRUE(std::holds_alternative<HttpResponse>(page));
        EXPECT_EQ(std::get<HttpResponse>(page).body.find("const signedIn = true;") != std::string::npos,
                  test.inboxShown);
        EXPECT_EQ(get("/dev/painted"), test.beacon);
        // Asked again because a repeated beacon must get the same answer as the first.
        EXPECT_EQ(get("/dev/painted"), test.beacon);
        EXPECT_EQ(get("/api/version"), 200) << "the service lives on after a beacon";
    }
}

// Queues two kinds of answer for one path and reads them back in the order they were posted: 503
// twice, one malformed body, then the normal answer again.
TEST_F(DevServiceTest, ScriptedAnswersReplaceTheNormalOneForTheirCount) {
    EXPECT_EQ(call("POST", "/_control/next", R"({"path":"/api/version","status":503,"times":2})").status,
              200);
    // Without "times" the entry holds for a single request.
    EXPECT_EQ(call("POST", "/_control/next", R"({"path":"/api/version","malformed":true})").status, 200);
    EXPECT_EQ(call("GET", "/api/version").status, 503);
    EXPECT_EQ(call("GET", "/api/version").status, 503);
    auto broken = call("GET", "/api/version");
    EXPECT_EQ(broken.status, 200);
    // With false as its third argument, parse marks bad input as discarded instead of throwing.
    EXPECT_TRUE(json::parse(broken.body, nullptr, false).is_discarded());
    EXPECT_EQ(json::parse(call("GET", "/api/version").body)["version"], "devservice-0001");

    EXPECT_EQ(call("POST", "/_control/next", R"({"path":"api/version"})").status, 400);
    // The first entry is valid and the second is not. Had the service taken entries one by one, /a
    // would answer 200 below.
    EXPECT_EQ(
        call("POST", "/_control/next", R"([{"path":"/a","status":200},{"path":"/b","status":99}])").status,
        400);
    EXPECT_EQ(call("GET", "/a").status, 404) << "a list with a bad entry scripts nothing";

    // These are the four GETs above: two 503s, the malformed one and the normal one. The control
    // posts that name the path in their bodies do not count.
    auto recorded = json::parse(call("GET", "/_control/requests?path=/api/version").body);
    EXPECT_EQ(recorded.size(), 4u);
    call("POST", "/_control/reset");
    EXPECT_TRUE(json::parse(call("GET", "/_control/requests").body).empty());
}

} // namespace
} // namespace pelloro
