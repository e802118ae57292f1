// The notifications for real: the stand-in service on loopback (registration, ticket, the live web
// socket, actions, drafts), a notification server on a private session bus, libsoup, GDBus and Cairo.
// A session cookie leads to a registration and a live socket; a mail notice sent by the service
// becomes a Notify with its texts, actions and picture; Done and an inline reply reach the service; a
// click opens the conversation with the server's timestamp; a run after a kill closes what the earlier
// one left on screen, whose clicks the server sends only to the earlier connection.
#include "NotificationsDesktopFixture.h"
#include "Platform/View/ViewQuery.h"

#include <array>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

namespace pelloro {
namespace {

// Uses the fixture's defaults: timers at normal speed and a server with Plasma's capabilities,
// inline reply among them.
class NotificationsDesktopTest : public NotificationsDesktopFixture {};

// One story told in order. The daemon's list of notifications only grows, so each wait names the
// next total: 1 for the welcome, then 2, 3 and 4 for the three mails. A step added in between
// shifts the later numbers.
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
    // The service reports how many sockets it sent the notice to. Checking that first separates a
    // lost connection from a notice that arrived but was not shown.
    ASSERT_EQ(sent["sockets"], 1);
    ASSERT_TRUE(runUntil([&] { return daemon->notified().size() == 2; }));
    // A copy, because the list grows later and the id and picture path are still needed after the
    // notification has closed.
    const auto mail = daemon->notified().back();
    EXPECT_EQ(mail.summary, "Dev Sender");
    // The body is markup to the notification server, so "&", "<" and ">" from the subject must
    // arrive escaped, or "<more>" would be taken for a tag.
    EXPECT_EQ(mail.body, "Q1 &amp; &lt;more&gt;\nThis notice came over the live connection.");
    // "default" is the click on the notification itself. "inline-reply" is there because this
    // server offers a text field; the test without that capability expects "reply" in its place.
    EXPECT_EQ(mail.actions, (std::vector<std::string>{"default", "inline-reply", "done", "read"}));
    EXPECT_EQ(mail.hints.at("category"), "email.arrived");
    EXPECT_EQ(mail.hints.at("desktop-entry"), "com.pelloro.mac");
    EXPECT_EQ(mail.hints.at("x-kde-reply-placeholder-text"), "Reply to Dev");
    // Asserted first, because at() throws on a missing key.
    ASSERT_TRUE(mail.hints.contains("image-path"));
    EXPECT_TRUE(std::filesystem::exists(mail.hints.at("image-path")));

    // Done calls the service and closes the notification.
    daemon->invoke(mail.id, "done");
    ASSERT_TRUE(runUntil([&] { return !daemon->closed().empty(); }));
    const auto state = control("GET", "/_control/state");
    // Exactly one entry also shows that a single press did not reach the service twice.
    ASSERT_EQ(state["actions"].size(), 1u);
    EXPECT_EQ(state["actions"][0]["action"], "done");
    EXPECT_EQ(state["actions"][0]["messageId"], "m1");
    EXPECT_FALSE(std::filesystem::exists(mail.hints.at("image-path")))
        << "the picture goes with its notification";

    // An inline reply creates, fills and sends a draft.
    control("POST", "/_control/live/notice", {{"kind", "mail"}, {"threadId", "t2"}, {"id", "m2"}});
    ASSERT_TRUE(runUntil([&] { return daemon->notified().size() == 3; }));
    daemon->reply(daemon->notified().back().id, "On my way");
    // Asks the service anew on each pass, as the draft takes several requests before it counts as
    // sent.
    ASSERT_TRUE(runUntil([&] { return control("GET", "/_control/state")["sent"].size() == 1; }));
    const auto reply = control("GET", "/_control/state")["sent"][0];
    // The typed text becomes a paragraph of its own, then an empty line, then the quoted message.
    EXPECT_TRUE(reply["html"].get<std::string>().starts_with("<p>On my way</p><div><br></div><blockquote>"));

    // A click opens the conversation.
    control("POST", "/_control/live/notice", {{"kind", "mail"}, {"threadId", "t3"}, {"id", "m3"}});
    ASSERT_TRUE(runUntil([&] { return daemon->notified().size() == 4; }));
    // Kept for the end of the test, where the next notifier has to close this very notification.
    const auto third = daemon->notified().back().id;
    // By the startup notification convention, an activation token ends in "_TIME" and the event's
    // timestamp. Here that is 4321, which must come out as the event time given to onOpen.
    daemon->invoke(third, "default", "dunst-pelloro-3_TIME4321");
    ASSERT_TRUE(runUntil([&] { return opened.size() == 1; }));
    // The address is not built from the notice's threadId, "t3", which does not appear in it.
    EXPECT_EQ(opened[0], service->url("/inbox/t/dev-thread-3"));
    EXPECT_EQ(openedAt[0].eventTime, 4321u) << "the activation token's time, for the focus";

    // Run again after a kill, on a new connection: the server would send it nothing about the earlier
    // notification, so it is closed rather than left with buttons that do nothing.
    device.reset();
    notifier.reset();
    server = std::make_unique<DBusNotificationServer>(bus->connect());
    makeNotifier();
    // Looks for the id instead of counting, as the list already holds the notification closed by
    // Done.
    ASSERT_TRUE(
        runUntil([&] { return std::ranges::find(daemon->closed(), third) != daemon->closed().end(); }));
}

TEST_F(NotificationsDesktopTest, ARestartedServerIsANewOwnerWhoseCapabilitiesAreReadAgain) {
    // No sign-in is needed, since only the bus is involved. Owner and capabilities are both waited
    // for: knowing the owner does not yet mean its capabilities have been read.
    ASSERT_TRUE(runUntil([&] { return !server->owner().empty() && notifier->inlineReplies(); }));
    const auto first = server->owner();
    daemon.reset();
    // The loss must be seen before the next server starts. Otherwise the later wait could be met
    // without the client ever having noticed an absence.
    ASSERT_TRUE(runUntil([&] { return server->owner().empty(); }));
    std::string why;
    daemon = FakeNotificationDaemon::start(*bus, {.capabilities = FakeNotificationServer::dunst()}, why);
    ASSERT_TRUE(daemon) << why;
    ASSERT_TRUE(runUntil([&] { return !server->owner().empty() && !notifier->inlineReplies(); }))
        << "dunst has no inline reply";
    // A bus does not give a unique name out twice, so the second server can be told from the first
    // even under the same well-known name.
    EXPECT_NE(server->owner(), first);
}

class NotificationsWithoutInlineReplyTest : public NotificationsDesktopFixture {
protected:
    // Set in the constructor because SetUp starts the daemon with these options; in the test body
    // it would be too late.
    NotificationsWithoutInlineReplyTest() { daemonOptions.capabilities = FakeNotificationServer::dunst(); }
};

TEST_F(NotificationsWithoutInlineReplyTest, ReplyOpensTheReplyWindowWhoseSendCreatesFillsAndSendsTheDraft) {
    signIn();
    ASSERT_TRUE(runUntil([&] { return model.delivery.get() == AppModel::Delivery::on; }));
    ASSERT_TRUE(runUntil([&] { return daemon->notified().size() == 1; })) << "the welcome notice";
    control("POST", "/_control/live/notice",
            {{"kind", "mail"}, {"id", "m1"}, {"threadId", "t1"}, {"subject", "Lunch on Friday"}});
    ASSERT_TRUE(runUntil([&] { return daemon->notified().size() == 2; }));
    const auto mail = daemon->notified().back();
    EXPECT_EQ(mail.actions, (std::vector<std::string>{"default", "reply", "done", "read"}))
        << "a plain Reply button where the server has no text field";

    daemon->invoke(mail.id, "reply");
    // The window appears only after the action has crossed the bus, so its existence is checked
    // before its visibility.
    ASSERT_TRUE(runUntil([&] { return !windows.made.empty() && windows.made[0]->visible(); }));
    auto& window = *windows.made[0];
    const auto tree = view::resolve(window.tree(), {});
    EXPECT_TRUE(view::findText(tree, "Reply to Dev Sender"));
    EXPECT_TRUE(view::findText(tree, "Lunch on Friday"));
    const auto fields = view::all<view::TextField>(tree);
    ASSERT_EQ(fields.size(), 1u);
    fields[0]->changed("See you at noon");
    // The tree is resolved again after typing, so the button pressed belongs to the window's state
    // with the text in it.
    view::findButton(view::resolve(window.tree(), {}), "Send")->press();
    // No waiting here: the window must hide on the press itself, before the service has answered.
    EXPECT_FALSE(window.visible());

    ASSERT_TRUE(runUntil([&] { return control("GET", "/_control/state")["sent"].size() == 1; }));
    const auto sent = control("GET", "/_control/state")["sent"][0];
    EXPECT_TRUE(sent["html"].get<std::string>().starts_with("<p>See you at noon</p>")) << sent.dump();
    std::vector<std::string> steps;
    // The service's log holds other requests too, so only draft paths are kept, cut to start at
    // "/drafts". A path "/x/drafts/7/send" sent with POST becomes "POST /drafts/7/send".
    for (const auto& request : control("GET", "/_control/requests"))
        if (const auto path = request["path"].get<std::string>(); path.find("/drafts") != std::string::npos)
            steps.push_back(request["method"].get<std::string>() + " " + path.substr(path.find("/drafts")));
    // An exact count rules out a repeated step, and the assertion guards the three indexes that
    // follow.
    ASSERT_EQ(steps.size(), 3u) << ::testing::PrintToString(steps);
    EXPECT_EQ(steps[0], "POST /drafts") << "created";
    EXPECT_TRUE(steps[1].starts_with("PATCH /drafts/")) << "filled";
    EXPECT_TRUE(steps[2].starts_with("POST /drafts/") && steps[2].ends_with("/send")) << "sent";
}

TEST_F(NotificationsDesktopTest, SignalsSentInTheServersNameByAnotherClientAreIgnored) {
    std::optional<NotificationServer::Posted> posted;
    // Posted straight through the server object, without the notifier, to get a real id to compare
    // with.
    server->notify({.summary = "Ann", .body = ""},
                   [&](NotificationServer::Posted result) { posted = result; });
    ASSERT_TRUE(runUntil([&] { return posted.has_value(); }));
    const auto id = std::get<std::uint32_t>(*posted);
    std::vector<std::uint32_t> invoked;
    // Takes the place of any handler set before, so the list holds just what the client lets
    // through.
    server->onAction = [&](std::uint32_t invokedId, std::string) { invoked.push_back(invokedId); };
    auto intruder = bus->connect();
    // With no destination the signal is broadcast, so it reaches the client under the right path,
    // interface and name; only the sender differs. The id is moved by 100 to tell it from the real
    // one. The call takes over the floating variant, so nothing is freed here.
    g_dbus_connection_emit_signal(intruder.get(), nullptr, "/org/freedesktop/Notifications",
                                  "org.freedesktop.Notifications", "ActionInvoked",
                                  g_variant_new("(us)", id + 100, "done"), nullptr);
    // Flushed so that the forged signal is on its way before the real one. Otherwise the wait
    // could end on the real signal alone and prove nothing about the other.
    g_dbus_connection_flush_sync(intruder.get(), nullptr, nullptr);
    daemon->invoke(id, "done");
    ASSERT_TRUE(runUntil([&] { return !invoked.empty(); }));
    EXPECT_EQ(invoked, std::vector<std::uint32_t>{id});
}

TEST(CairoPictureDrawing, DrawsTheDiscAndTheTileWithTheirColoursAndTransparentCorners) {
    const CairoPictureDrawing drawing;
    // Decodes the PNG and returns one pixel as red, green, blue and alpha, with 255 where the
    // image has no alpha channel. The loader owns the image, so the bytes are copied out before it
    // goes.
    auto pixel = [](const std::string& png, int x, int y) {
        auto loader = Ref<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
        gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png.data()), png.size(),
                                nullptr);
        gdk_pixbuf_loader_close(loader.get(), nullptr);
        GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader.get());
        EXPECT_EQ(gdk_pixbuf_get_width(image), 256);
        // Rows may be padded, so a row is found by the rowstride and not by width times channels.
        const guchar* at = gdk_pixbuf_get_pixels(image) + y * gdk_pixbuf_get_rowstride(image) +
                           x * gdk_pixbuf_get_n_channels(image);
        return std::array<int, 4>{at[0], at[1], at[2], gdk_pixbuf_get_has_alpha(image) ? at[3] : 255};
    };
    const auto disc = drawing.initialsDisc("AB");
    ASSERT_FALSE(disc.empty());
    EXPECT_EQ(pixel(disc, 2, 2)[3], 0) << "outside the disc is transparent";
    // 108 pixels above the centre: inside the disc but over the initials, so it shows the plain
    // background colour.
    EXPECT_EQ(pixel(disc, 128, 20), (std::array<int, 4>{238, 233, 223, 255}));
    int inked = 0;
    // Takes 64 samples, every second pixel of the middle row. The background's red is 238, so a
    // value under 120 can only come from the lettering. Counting leaves room for differences
    // between fonts.
    for (int x = 64; x < 192; x += 2)
        inked += pixel(disc, x, 128)[0] < 120 ? 1 : 0;
    EXPECT_GT(inked, 4) << "the initials are drawn across the centre in their dark colour";

    // A wide red logo, stretched over the inner square on a white tile.
    std::string red;
    {
        // Four times as wide as high, so stretching can be told from fitting. The fill colour is
        // written as RGBA.
        auto logo = Ref<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 512, 128));
        gdk_pixbuf_fill(logo.get(), 0xFF0000FF);
        gchar* buffer = nullptr;
        gsize size = 0;
        ASSERT_TRUE(gdk_pixbuf_save_to_buffer(logo.get(), &buffer, &size, "png", nullptr, nullptr));
        // Assigned with its size, because PNG data holds zero bytes. The string has its own copy,
        // so GLib's buffer can be freed next.
        red.assign(buffer, size);
        g_free(buffer);
    }
    const auto tile = drawing.logoTile(red);
    ASSERT_FALSE(tile.empty());
    EXPECT_EQ(pixel(tile, 1, 1)[3], 0) << "the rounded corners are transparent";
    // Row 10 lies in the white margin above the inner square, row 30 already inside it.
    EXPECT_EQ(pixel(tile, 128, 10), (std::array<int, 4>{255, 255, 255, 255}));
    // With its proportions kept, a 4:1 logo would be at most 64 pixels high on a 256 pixel tile,
    // rows 96 to 159 when centred, and this pixel would be white.
    EXPECT_EQ(pixel(tile, 128, 30), (std::array<int, 4>{255, 0, 0, 255})) << "stretched to the full height";
    // The opposite end of the square, near its lower left corner, shows that the logo fills it
    // there too.
    EXPECT_EQ(pixel(tile, 30, 225), (std::array<int, 4>{255, 0, 0, 255}));
    // Data that can't be decoded gives an empty string and not a blank tile, so a caller can tell
    // that there is no picture.
    EXPECT_TRUE(drawing.logoTile("not a picture").empty());
}

} // namespace
} // namespace pelloro
