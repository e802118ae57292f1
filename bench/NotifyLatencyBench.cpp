// How long a mail notice takes from the live socket to the desktop: a `data` frame arrives on the
// live connection's socket, is decoded, checked against the shown notices, composed and posted as a
// `Notify` call over the session bus (no picture), and the notification server takes it. The app's
// real connection, notifier and D-Bus client run against a notification server on a private bus; the
// socket and the HTTP client are the tests' doubles, so only the app's own path is timed.
//
// Prints the median and the 95th percentile over 1000 notices, after 50 to warm up, one notice at a
// time; then the same for the bus alone.
#include "Fakes/FakeCookieStore.h"
#include "Fakes/FakeHttpClient.h"
#include "Fakes/FakeNotificationServer.h"
#include "Fakes/FakeScreenWindow.h"
#include "Fakes/FakeSettingsStore.h"
#include "Fakes/FakeWebSocket.h"
#include "Pelloro/Notifications/DesktopNotifier.h"
#include "Pelloro/Notifications/LiveConnection.h"
#include "Platform/Linux/CairoPictureDrawing.h"
#include "Platform/Linux/DBusNotificationServer.h"
#include "Platform/Linux/GLibMainQueue.h"
#include "Support/FakeNotificationDaemon.h"
#include "Support/MainLoop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace pelloro {
namespace {

constexpr int warmUp = 50;
constexpr int measured = 1000;

// Answers the newest open request whose address contains `part`, and lets the answer be handled.
bool answer(FakeHttpClient& http, const std::string& part, const std::string& body) {
    runUntil([] { return g_main_context_pending(nullptr) == FALSE; });
    const auto& sent = http.sent();
    for (std::size_t i = sent.size(); i-- > 0;)
        if (!sent[i].cancelled && !sent[i].answered && sent[i].request.url.find(part) != std::string::npos) {
            http.answer(i, 200, body);
            return true;
        }
    return false;
}

std::string frame(int n) {
    const auto id = std::to_string(n);
    const nlohmann::json notice{{"kind", "mail"},
                                {"id", "bench-" + id},
                                {"at", "2026-03-01T08:00:00Z"},
                                {"businessId", "b1"},
                                {"threadId", "t" + id},
                                {"title", "Acme"},
                                {"subject", "Invoice " + id + " for March"},
                                {"preview", "Please find the invoice for March attached. Thank you!"},
                                {"from", {{"name", "Ann Lee"}, {"address", "ann@acme.example"}}},
                                {"url", "https://app.pelloro.example/inbox/t/t" + id}};
    return nlohmann::json{{"type", "data"}, {"id", "sub"}, {"event", notice.dump()}}.dump();
}

void print(const char* what, std::vector<double> microseconds) {
    std::ranges::sort(microseconds);
    const auto at = [&](double share) {
        return microseconds[static_cast<std::size_t>(share * static_cast<double>(microseconds.size() - 1))] /
               1000;
    };
    std::printf(
        "%s, %zu notices:\n  median %.3f ms, 95th percentile %.3f ms, fastest %.3f ms, slowest %.3f ms\n",
        what, microseconds.size(), at(0.5), at(0.95), at(0), at(1));
}

int run() {
    std::string why;
    const auto bus = PrivateBus::start(why);
    if (!bus) {
        std::fprintf(stderr, "no private session bus: %s\n", why.c_str());
        return 1;
    }
    const auto daemon =
        FakeNotificationDaemon::start(*bus, {.capabilities = FakeNotificationServer::kdePlasma()}, why);
    if (!daemon) {
        std::fprintf(stderr, "no notification server: %s\n", why.c_str());
        return 1;
    }

    GLibMainQueue queue;
    FakeSettingsStore settings;
    FakeCookieStore cookies{[&queue](std::function<void()> work) { queue.post(std::move(work)); }};
    const Config config{Config::Sources{
        settings, "/usr/local/bin/pelloro", {.base = "https://app.pelloro.example"}, "6.1.0"}};
    const WebSession session{cookies, config};
    FakeHttpClient http;
    API api{http, session, config, queue};
    Reporter reporter;
    FakeWebSocketClient sockets;
    DBusNotificationServer server(bus->connect());
    const CairoPictureDrawing drawing;
    FakeScreenWindows windows;
    AppModel model;
    DesktopNotifier notifier({.model = model,
                              .queue = queue,
                              .settings = settings,
                              .reporter = reporter,
                              .api = api,
                              .server = server,
                              .http = http,
                              .drawing = drawing,
                              .windows = windows,
                              .base = config.base(),
                              .pictures = std::nullopt});
    LiveConnection live({queue, api, sockets, settings, reporter}, "d1");
    live.onNotice = [&notifier](MacNotice notice) { notifier.show(notice); };

    live.start();
    const auto expires = std::chrono::floor<std::chrono::seconds>(queue.wallNow()) + std::chrono::hours(1);
    if (!answer(http, "/live",
                nlohmann::json{{"live",
                                {{"url", "wss://live.example/event"},
                                 {"host", "live.example"},
                                 {"channel", "/mac/d1"},
                                 {"token", "tok"},
                                 {"expiresAt", InternetDate::format(expires)}}}}
                    .dump()) ||
        sockets.count() != 1) {
        std::fprintf(stderr, "the live connection did not open its socket\n");
        return 1;
    }
    auto& socket = sockets.last();
    socket.receive(R"({"type":"connection_ack","connectionTimeoutMs":300000})");
    socket.receive(R"({"type":"subscribe_success","id":"sub"})");
    answer(http, "/missed", R"({"notices":[]})");

    std::vector<double> microseconds;
    for (int n = 0; n < warmUp + measured; ++n) {
        const auto before = daemon->notified().size();
        const auto start = std::chrono::steady_clock::now();
        socket.receive(frame(n));
        if (!runUntil([&] { return daemon->notified().size() > before; }, std::chrono::seconds(10))) {
            std::fprintf(stderr, "notice %d never reached the notification server\n", n);
            return 1;
        }
        const auto took = std::chrono::steady_clock::now() - start;
        if (n >= warmUp)
            microseconds.push_back(std::chrono::duration<double, std::micro>(took).count());
        // The app keeps the server's answer (and saves its registry of posted notifications) before the
        // next notice comes, so each figure is one notice's own way.
        const auto request = "message-bench-" + std::to_string(n);
        if (!runUntil([&] { return notifier.posted().byRequest(request) != nullptr; },
                      std::chrono::seconds(10)))
            return 1;
    }
    print("data frame on the socket -> Notify taken by the server, no picture", microseconds);

    // The bus alone, for comparison: the same notification posted straight through the D-Bus client.
    std::vector<double> busOnly;
    for (int n = 0; n < warmUp + measured; ++n) {
        const auto before = daemon->notified().size();
        const auto start = std::chrono::steady_clock::now();
        server.notify(
            {.summary = "Ann Lee \u00B7 Acme", .body = "Invoice for March", .actions = {{"default", "Open"}}},
            [](NotificationServer::Posted) {});
        if (!runUntil([&] { return daemon->notified().size() > before; }, std::chrono::seconds(10)))
            return 1;
        if (n >= warmUp)
            busOnly.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    print("of which the bus: Notify straight from the D-Bus client", busOnly);
    return 0;
}

} // namespace
} // namespace pelloro

int main() {
    return pelloro::run();
}
