// The notifications for real: the stand-in service on loopback (registration, ticket, the live web
// socket, actions, drafts), a notification server on a private session bus, libsoup, GDBus and Cairo.
// A session cookie leads to a registration and a live socket; a mail notice sent by the service
// becomes a Notify with its texts, actions and picture; Done and an inline reply reach the service; a
// click opens the conversation; a notifier made anew handles an action of the earlier one.
#include "Fakes/FakeCookieStore.h"
#include "Fakes/FakeNetworkMonitor.h"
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
#include "Support/MainLoop.h"

#include <array>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace pelloro {
namespace {

class NotificationsDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        bus = PrivateBus::start(why);
        if (!bus)
            GTEST_SKIP() << why;
        daemon = FakeNotificationDaemon::start(*bus, {.inlineReply = true}, why);
        if (!daemon)
            GTEST_SKIP() << why;
        service = DevService::start();
        if (!service)
            GTEST_SKIP() << "devservice not available: " << DevService::lastProblem();
        char pattern[] = "/tmp/pelloro-runtime-XXXXXX";
        runtime = ::mkdtemp(pattern);
        config.emplace(
            Config::Sources{settings, "/usr/local/bin/pelloro", {.base = service->url()}, "6.1.0"});
        session.emplace(cookies, *config);
        api.emplace(http, *session, *config, queue);
        server = std::make_unique<DBusNotificationServer>(bus->connect());
        makeNotifier();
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
    void TearDown() override {
        device.reset();
        notifier.reset();
        if (!runtime.empty())
            std::filesystem::remove_all(runtime);
    }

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
        notifier->onOpen = [this](std::string address, std::optional<PageNews>, Notifier::Answer done) {
            opened.push_back(address);
            done(PageNews::Opened::notHere);
        };
    }
    nlohmann::json control(const std::string& method, const std::string& path,
                           const nlohmann::json& body = nullptr) {
        HttpRequest request{.method = method, .url = service->url(path)};
        if (!body.is_null())
            request.body = body.dump();
        auto result = sendAndWait(http, std::move(request));
        auto* answer = std::get_if<HttpResponse>(&result);
        return answer ? nlohmann::json::parse(answer->body, nullptr, false) : nlohmann::json();
    }
    void signIn() {
        cookies.set({.name = "pelloro_session_token", .value = service->session(), .domain = "127.0.0.1"});
    }

    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<FakeNotificationDaemon> daemon;
    std::unique_ptr<DevService> service;
    std::filesystem::path runtime;
    GLibMainQueue queue;
    FakeSettingsStore settings;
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
    std::vector<std::string> opened;
};

TEST_F(NotificationsDesktopTest, ASignedInSessionGetsMailNoticesAsNotificationsThatAnswerTheService) {
    signIn();
    ASSERT_TRUE(runUntil([&] { return model.delivery.get() == AppModel::Delivery::on; }))
        << "registration, ticket, socket and subscription";
    EXPECT_EQ(settings.get<std::string>("macDeviceId"), "device-1");
    ASSERT_TRUE(
        runUntil([&] { return model.notificationPermission.get() == AppModel::Permission::allowed; }));
    ASSERT_TRUE(runUntil([&] { return daemon->notified().size() == 1; })) << "the welcome notice";

    const auto sent =
        control("POST", "/_control/live/notice",
                {{"kind", "mail"}, {"subject", "Q1 & <more>"}, {"threadId", "t1"}, {"id", "m1"}});
    ASSERT_EQ(sent["sockets"], 1);
    ASSERT_TRUE(runUntil([&] { return daemon->notified().size() == 2; }));
    const auto mail = daemon->notified().back();
    EXPECT_EQ(mail.summary, "Dev Sender");
    EXPECT_EQ(mail.body, "Q1 &amp; &lt;more&gt;\nThis notice came over the live connection.");
    EXPECT_EQ(mail.actions, (std::vector<std::string>{"default", "inline-reply", "done", "read"}));
    EXPECT_EQ(mail.hints.at("category"), "email.arrived");
    EXPECT_EQ(mail.hints.at("desktop-entry"), "com.pelloro.mac");
    EXPECT_EQ(mail.hints.at("x-kde-reply-placeholder-text"), "Reply to Dev");
    ASSERT_TRUE(mail.hints.contains("image-path"));
    EXPECT_TRUE(std::filesystem::exists(mail.hints.at("image-path")));

    // Done calls the service and closes the notification.
    daemon->invoke(mail.id, "done");
    ASSERT_TRUE(runUntil([&] { return !daemon->closed().empty(); }));
    const auto state = control("GET", "/_control/state");
    ASSERT_EQ(state["actions"].size(), 1u);
    EXPECT_EQ(state["actions"][0]["action"], "done");
    EXPECT_EQ(state["actions"][0]["messageId"], "m1");
    EXPECT_FALSE(std::filesystem::exists(mail.hints.at("image-path")))
        << "the picture goes with its notification";

    // An inline reply creates, fills and sends a draft.
    control("POST", "/_control/live/notice", {{"kind", "mail"}, {"threadId", "t2"}, {"id", "m2"}});
    ASSERT_TRUE(runUntil([&] { return daemon->notified().size() == 3; }));
    daemon->reply(daemon->notified().back().id, "On my way");
    ASSERT_TRUE(runUntil([&] { return control("GET", "/_control/state")["sent"].size() == 1; }));
    const auto reply = control("GET", "/_control/state")["sent"][0];
    EXPECT_TRUE(reply["html"].get<std::string>().starts_with("<p>On my way</p><div><br></div><blockquote>"));

    // A click opens the conversation.
    control("POST", "/_control/live/notice", {{"kind", "mail"}, {"threadId", "t3"}, {"id", "m3"}});
    ASSERT_TRUE(runUntil([&] { return daemon->notified().size() == 4; }));
    const auto third = daemon->notified().back().id;
    daemon->invoke(third, "default");
    ASSERT_TRUE(runUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0], service->url("/inbox/t/dev-thread-3"));

    // Made anew, as after a restart, the notifier still acts on the earlier notification.
    device.reset();
    makeNotifier();
    daemon->invoke(third, "read");
    ASSERT_TRUE(runUntil([&] { return control("GET", "/_control/state")["actions"].size() == 2; }));
    EXPECT_EQ(control("GET", "/_control/state")["actions"][1]["action"], "read");
}

TEST_F(NotificationsDesktopTest, SignalsSentInTheServersNameByAnotherClientAreIgnored) {
    std::vector<std::uint32_t> invoked;
    server->onAction = [&](std::uint32_t id, std::string) { invoked.push_back(id); };
    auto intruder = bus->connect();
    g_dbus_connection_emit_signal(intruder.get(), nullptr, "/org/freedesktop/Notifications",
                                  "org.freedesktop.Notifications", "ActionInvoked",
                                  g_variant_new("(us)", 7u, "done"), nullptr);
    g_dbus_connection_flush_sync(intruder.get(), nullptr, nullptr);
    daemon->invoke(8, "done");
    ASSERT_TRUE(runUntil([&] { return !invoked.empty(); }));
    EXPECT_EQ(invoked, std::vector<std::uint32_t>{8});
}

TEST(CairoPictureDrawing, DrawsTheDiscAndTheTileWithTheirColoursAndTransparentCorners) {
    const CairoPictureDrawing drawing;
    auto pixel = [](const std::string& png, int x, int y) {
        auto loader = Ref<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
        gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png.data()), png.size(),
                                nullptr);
        gdk_pixbuf_loader_close(loader.get(), nullptr);
        GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader.get());
        EXPECT_EQ(gdk_pixbuf_get_width(image), 256);
        const guchar* at = gdk_pixbuf_get_pixels(image) + y * gdk_pixbuf_get_rowstride(image) +
                           x * gdk_pixbuf_get_n_channels(image);
        return std::array<int, 4>{at[0], at[1], at[2], gdk_pixbuf_get_has_alpha(image) ? at[3] : 255};
    };
    const auto disc = drawing.initialsDisc("AB");
    ASSERT_FALSE(disc.empty());
    EXPECT_EQ(pixel(disc, 2, 2)[3], 0) << "outside the disc is transparent";
    EXPECT_EQ(pixel(disc, 128, 20), (std::array<int, 4>{238, 233, 223, 255}));
    int inked = 0;
    for (int x = 64; x < 192; x += 2)
        inked += pixel(disc, x, 128)[0] < 120 ? 1 : 0;
    EXPECT_GT(inked, 4) << "the initials are drawn across the centre in their dark colour";

    // A wide red logo, stretched over the inner square on a white tile.
    std::string red;
    {
        auto logo = Ref<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 512, 128));
        gdk_pixbuf_fill(logo.get(), 0xFF0000FF);
        gchar* buffer = nullptr;
        gsize size = 0;
        ASSERT_TRUE(gdk_pixbuf_save_to_buffer(logo.get(), &buffer, &size, "png", nullptr, nullptr));
        red.assign(buffer, size);
        g_free(buffer);
    }
    const auto tile = drawing.logoTile(red);
    ASSERT_FALSE(tile.empty());
    EXPECT_EQ(pixel(tile, 1, 1)[3], 0) << "the rounded corners are transparent";
    EXPECT_EQ(pixel(tile, 128, 10), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(pixel(tile, 128, 30), (std::array<int, 4>{255, 0, 0, 255})) << "stretched to the full height";
    EXPECT_EQ(pixel(tile, 30, 225), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_TRUE(drawing.logoTile("not a picture").empty());
}

} // namespace
} // namespace pelloro
