// What the desktop notification tests share: the stand-in service on loopback, a fake notification
// server on a private session bus, and the app's real notifier and device registration on libsoup,
// GDBus and Cairo, signed in with `signIn()`.
//
//   class NotificationsDesktopTest : public NotificationsDesktopFixture {};
//   signIn();
//   ASSERT_TRUE(runUntil([&] { return model.delivery.get() == AppModel::Delivery::on; }));
//   control("POST", "/_control/live/notice", {{"kind", "mail"}});
#pragma once

#include "Fakes/FakeCookieStore.h"
#include "Fakes/FakeNetworkMonitor.h"
#include "Fakes/FakeNotificationServer.h"
#include "Fakes/FakeScreenWindow.h"
#include "Fakes/FakeSettingsStore.h"
#include "Fakes/FakeWakeMonitor.h"
#include "Pelloro/Notifications/DesktopNotifier.h"
#include "Pelloro/Notifications/DeviceRegistration.h"
#include "Platform/Linux/CairoPictureDrawing.h"
#include "Platform/Linux/DBusNotificationServer.h"
#include "Platform/Linux/GLibMainQueue.h"
#include "Platform/Linux/SoupHttpClient.h"
#include "Platform/Linux/SoupWebSocketClient.h"
#include "Support/DevService.h"
#include "Support/FakeNotificationDaemon.h"
#include "Support/FastForwardQueue.h"
#include "Support/MainLoop.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace pelloro {

// Runs the app's notification code against a real bus and a local service, with fakes for
// settings, cookies, windows, network and wake. SetUp builds the chain from the bus up to the
// device registration, each part from those before it. A test then calls signIn(), drives the
// service through control() and waits on the model, the daemon or the opened addresses. Members
// are declared before those that use them, so they are destroyed after them.
class NotificationsDesktopFixture : public ::testing::Test {
protected:
    // `speed`: how many times sooner the app's timers run than they ask (see FastForwardQueue).
    explicit NotificationsDesktopFixture(double speed = 1) : queue(realQueue, speed) {}

    // GTEST_SKIP returns from here and the test body is not run, so a machine without a bus or the
    // service skips rather than fails. TearDown still runs, with whatever was built by then.
    void SetUp() override {
        std::string why;
        bus = PrivateBus::start(why);
        if (!bus)
            GTEST_SKIP() << why;
        // The options are read here, after the constructors have run, so a derived constructor can
        // still change them.
        daemon = FakeNotificationDaemon::start(*bus, daemonOptions, why);
        if (!daemon)
            GTEST_SKIP() << why;
        service = DevService::start();
        if (!service)
            GTEST_SKIP() << "devservice not available: " << DevService::lastProblem();
        // mkdtemp writes the folder's name over the six X's, so the pattern must be a writable
        // array, not a literal.
        char pattern[] = "/tmp/pelloro-runtime-XXXXXX";
        runtime = ::mkdtemp(pattern);
        // Config, session and API are optionals because the service's address, on which they
        // depend, is known only once it has started.
        config.emplace(
            Config::Sources{settings, "/usr/local/bin/pelloro", {.base = service->url()}, "6.1.0"});
        session.emplace(cookies, *config);
        api.emplace(http, *session, *config, queue);
        // The client gets a bus connection of its own, so its calls and the daemon's signals
        // really cross the bus.
        server = std::make_unique<DBusNotificationServer>(bus->connect());
        makeNotifier();
        // Built last, as it is given the notifier and the API made above.
        device = std::make_unique<DeviceRegistration>(DeviceRegistration::Services{
            .model = model,
            .notifier = *notifier,
            .queue = queue,
            .cookies = cookies,
            .api = *api,
            .settings = settings,
            .reporter = reporter,
            .network = network,
            .wake = wake,
            .makeConnection =
                [this](std::string id) {
                    return std::make_unique<LiveConnection>(
                        LiveConnection::Services{queue, *api, sockets, settings, reporter}, std::move(id));
                },
            .base = config->base(),
            .host = config->baseHost(),
            .install = config->install(),
        });
    }
    // The registration goes before the notifier it was given, and the picture folder after the
    // notifier that uses it. The path is empty when SetUp skipped early, and then nothing is
    // removed.
    void TearDown() override {
        device.reset();
        notifier.reset();
        if (!runtime.empty())
            std::filesystem::remove_all(runtime);
    }

    // Kept apart from SetUp so that a test can build a second notifier, as after a restart. It
    // needs api, server, config and runtime, and it does not renew `device`, which must be reset
    // before the old notifier is replaced.
    void makeNotifier() {
        notifier = std::make_shared<DesktopNotifier>(DesktopNotifier::Services{
            .model = model,
            .queue = queue,
            .settings = settings,
            .reporter = reporter,
            .api = *api,
            .server = *server,
            .http = http,
            .drawing = drawing,
            .windows = windows,
            .base = config->base(),
            .pictures = Avatar::privateFolder(runtime),
        });
        // Records the click and answers at once that the page isn't open here, so no test has to
        // supply a window.
        notifier->onOpen = [this](std::string address, std::optional<PageNews>, UserTime time,
                                  Notifier::Answer done) {
            opened.push_back(address);
            openedAt.push_back(time);
            done(PageNews::Opened::notHere);
        };
    }
    // Sends a request to the service and waits for the answer. A null body sends none. A failed
    // request gives a null value and an unreadable answer a discarded one, neither with an
    // exception; the HTTP status is not looked at.
    nlohmann::json control(const std::string& method, const std::string& path,
                           const nlohmann::json& body = nullptr) {
        HttpRequest request{.method = method, .url = service->url(path)};
        if (!body.is_null())
            request.body = body.dump();
        auto result = sendAndWait(http, std::move(request));
        auto* answer = std::get_if<HttpResponse>(&result);
        return answer ? nlohmann::json::parse(answer->body, nullptr, false) : nlohmann::json();
    }
    // Call it from the test body, after SetUp, since the session value comes from the running
    // service. The cookie's domain is the loopback address.
    void signIn() {
        cookies.set({.name = "pelloro_session_token", .value = service->session(), .domain = "127.0.0.1"});
    }

    // What the notification server offers; a test may change it in its constructor.
    FakeNotificationDaemon::Options daemonOptions{.capabilities = FakeNotificationServer::kdePlasma()};
    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<FakeNotificationDaemon> daemon;
    std::unique_ptr<DevService> service;
    std::filesystem::path runtime;
    GLibMainQueue realQueue;
    // Wraps realQueue, which therefore has to be declared first.
    FastForwardQueue queue;
    FakeSettingsStore settings;
    // The store hands its work to the app's queue, which is declared above it and so exists before
    // it and outlives it.
    FakeCookieStore cookies{[this](std::function<void()> work) { queue.post(std::move(work)); }};
    std::optional<Config> config;
    std::optional<WebSession> session;
    SoupHttpClient http;
    std::optional<API> api;
    Reporter reporter;
    SoupWebSocketClient sockets;
    std::unique_ptr<DBusNotificationServer> server;
    CairoPictureDrawing drawing;
    FakeScreenWindows windows;
    FakeNetworkMonitor network;
    FakeWakeMonitor wake;
    AppModel model;
    std::shared_ptr<DesktopNotifier> notifier;
    std::unique_ptr<DeviceRegistration> device;
    // Filled together with openedAt: the same index in both is the same click.
    std::vector<std::string> opened;
    std::vector<UserTime> openedAt;
};

} // namespace pelloro
