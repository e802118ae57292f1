// The notification server adapter against a real server from Debian: dunst, on the test's X display
// and a private session bus. It names itself, takes a notification with the app's hints and actions,
// and tells the adapter when that notification closes.
#include "Platform/Linux/DBusNotificationServer.h"
#include "Support/MainLoop.h"
#include "Support/PrivateBus.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace pelloro {
namespace {

// Tests the notification adapter in two steps: first the message it builds is unpacked without a
// bus, then a real dunst process on a private bus is asked for its name and abilities, sent a
// notification and asked to close it. Dunst owns the child process and ends it on destruction, so
// the object must live as long as the adapter needs its server. Replies come through callbacks, so
// the test turns the main loop with runUntil until a callback has stored its result. If the bus or
// dunst cannot start, the second test is skipped with the reason.
class Dunst {
public:
    // Starts dunst on `bus` with Debian's configuration, never the user's; none, with the reason, when it
    // cannot.
    static std::unique_ptr<Dunst> start(const PrivateBus& bus, std::string& why) {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) {
            why = "no X display for dunst (run under xvfb-run)";
            return nullptr;
        }
        const GFreePtr<char> path(g_find_program_in_path("dunst"));
        if (!path) {
            why = "dunst is not installed (scripts/deps installs it)";
            return nullptr;
        }
        auto launcher =
            Ref<GSubprocessLauncher>::adopt(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDERR_SILENCE));
        // Set before the spawn, so the child claims its name on the private bus and not on the
        // user's session bus.
        g_subprocess_launcher_setenv(launcher.get(), "DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), TRUE);
        Error error;
        const char* config = "/etc/xdg/dunst/dunstrc";
        if (!g_file_test(config, G_FILE_TEST_EXISTS)) {
            why = std::string(config) + " is missing (the dunst package installs it)";
            return nullptr;
        }
        auto process = Ref<GSubprocess>::adopt(
            g_subprocess_launcher_spawn(launcher.get(), error.out(), path.get(), "-config", config, nullptr));
        if (!process) {
            why = std::string("dunst did not start: ") + error.message();
            return nullptr;
        }
        // The constructor is private, which std::make_unique could not reach, hence the plain new.
        return std::unique_ptr<Dunst>(new Dunst(std::move(process)));
    }
    ~Dunst() {
        // The forced exit only sends the kill; the wait reaps the child, so it is gone when the
        // destructor returns. process_ is set here because start() builds the object only after a
        // successful spawn.
        g_subprocess_force_exit(process_.get());
        g_subprocess_wait(process_.get(), nullptr, nullptr);
    }

private:
    explicit Dunst(Ref<GSubprocess> process) : process_(std::move(process)) {}
    Ref<GSubprocess> process_;
};

TEST(DBusNotificationServerParameters, TextsGoOverTheBusWholeWithoutControlCharacters) {
    using namespace std::string_literals;
    struct Case {
        std::string subject;
        std::string summary;
        std::string body;
    };
    // The s suffix keeps a literal's full length; without it the string would end at the NUL. The
    // summary must be one line, so its line break becomes a space, while the body keeps the break.
    // Only the escape byte itself goes, so "[31m" stays as text, and each of the two invalid bytes
    // becomes its own U+FFFD.
    const Case cases[] = {
        // A NUL would end the body there, and the preview after it would be lost.
        {"Q1\0 numbers"s, "Q1 numbers", "Q1 numbers\nThe preview"},
        {"Bell\a, escape\x1b[31m and\x7f delete", "Bell, escape[31m and delete",
         "Bell, escape[31m and delete\nThe preview"},
        {"Tab\there\r\nand C1 \u0085end", "Tab here and C1 end", "Tab here\nand C1 end\nThe preview"},
        {"Bad \xff\xfe bytes", "Bad \uFFFD\uFFFD bytes", "Bad \uFFFD\uFFFD bytes\nThe preview"},
    };
    for (const auto& c : cases) {
        const DesktopNotification notification{.summary = c.subject,
                                               .body = c.subject + "\nThe preview",
                                               .actions = {{"done", "Done\0!"s}},
                                               .category = "email\x01.arrived"};
        // The sink claims the floating reference, and adopt takes it over without adding another.
        const auto parameters =
            Ref<GVariant>::adopt(g_variant_ref_sink(DBusNotificationServer::parameters(notification)));
        const char *summary = nullptr, *body = nullptr;
        GVariantIter* actions = nullptr;
        GVariant* hints = nullptr;
        // The & strings are borrowed from parameters and live only as long as it does. The
        // iterator and the hints are owned here and released by hand below.
        g_variant_get(parameters.get(), "(&su&s&s&sas@a{sv}i)", nullptr, nullptr, nullptr, &summary, &body,
                      &actions, &hints, nullptr);
        EXPECT_EQ(std::string(summary), c.summary) << c.subject;
        EXPECT_EQ(std::string(body), c.body) << c.subject;
        const char* text = nullptr;
        std::vector<std::string> pairs;
        // Actions travel as a flat list of id, then label, so one action gives two strings.
        while (g_variant_iter_next(actions, "&s", &text))
            pairs.emplace_back(text);
        g_variant_iter_free(actions);
        EXPECT_EQ(pairs, (std::vector<std::string>{"done", "Done!"}));
        const char* category = nullptr;
        EXPECT_TRUE(g_variant_lookup(hints, "category", "&s", &category));
        // The fallback matters when the lookup fails: a std::string must not be built from null.
        EXPECT_EQ(std::string(category ? category : ""), "email.arrived");
        g_variant_unref(hints);
    }
}

TEST(DBusNotificationServerWithDunst, DunstTakesTheAppsNotificationAndReportsItClosed) {
    std::string why;
    const auto bus = PrivateBus::start(why);
    if (!bus)
        GTEST_SKIP() << why;
    const auto dunst = Dunst::start(*bus, why);
    if (!dunst)
        GTEST_SKIP() << why;
    DBusNotificationServer server(bus->connect());

    // dunst owns its name once it has its display; until then the adapter finds no server.
    std::optional<NotificationServer::Information> information;
    // An attempt made too early comes back empty and stays so, hence the outer loop asks again.
    // The inner one waits for the current attempt's answer before judging it.
    ASSERT_TRUE(runUntil([&] {
        bool answered = false;
        server.information([&](std::optional<NotificationServer::Information> found) {
            information = std::move(found);
            answered = true;
        });
        runUntil([&] { return answered; });
        return information.has_value();
    })) << "dunst never answered on the bus";
    EXPECT_EQ(information->name, "dunst");

    std::vector<std::string> capabilities;
    server.capabilities([&](std::vector<std::string> can) { capabilities = std::move(can); });
    ASSERT_TRUE(runUntil([&] { return !capabilities.empty(); }));
    EXPECT_NE(std::ranges::find(capabilities, "actions"), capabilities.end());
    EXPECT_NE(std::ranges::find(capabilities, "body-markup"), capabilities.end());

    std::optional<NotificationServer::Posted> posted;
    // The body is escaped beforehand, because a server with body-markup reads it as markup, where
    // a bare & is not valid.
    server.notify(
        {.summary = "Ann Lee \u00B7 Acme",
         .body = "Lunch &amp; more\nShall we meet at noon?",
         .actions = {{"default", "Open"}, {"reply", "Reply"}, {"done", "Done"}, {"read", "Mark as Read"}},
         .desktopEntry = "com.pelloro.mac",
         .category = "email.arrived",
         .soundName = "message-new-email"},
        [&](NotificationServer::Posted result) { posted = std::move(result); });
    ASSERT_TRUE(runUntil([&] { return posted.has_value(); }));
    // The result holds either the id or an error text, and the text is printed when there is no
    // id.
    const auto* id = std::get_if<std::uint32_t>(&*posted);
    ASSERT_NE(id, nullptr) << std::get<std::string>(*posted);
    EXPECT_GT(*id, 0u);

    std::vector<std::uint32_t> closed;
    // The handler is in place before the close is requested, so the signal cannot arrive unheard.
    server.onClosed = [&](std::uint32_t gone) { closed.push_back(gone); };
    server.close(*id);
    ASSERT_TRUE(runUntil([&] { return !closed.empty(); }))
        << "dunst's NotificationClosed reaches the adapter";
    EXPECT_EQ(closed, std::vector<std::uint32_t>{*id});
}

} // namespace
} // namespace pelloro
