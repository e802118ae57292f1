/*
 * Checks how the dark or light scheme is chosen, and how a live appearance follows GTK's settings
 * and the desktop portal. Two table tests call the rule directly with plain values. The fixture's
 * tests change the process-wide GtkSettings, which it saves and puts back, and count the calls to
 * an observer. For the portal, a fake service takes the portal's name on the session bus, answers
 * reads and sends change signals; its messages arrive while the main loop is pumped, so the test
 * waits for the count to move.
 */
#include "Platform/Linux/GtkAppearance.h"
#include "Support/GtkTestSupport.h"

#include <gtest/gtest.h>

namespace pelloro {
namespace {

using testing::pump;
using view::ColorScheme;

// The rows fall through in order: a portal value of 1 or 2 decides at once, then GTK's preference
// for dark, then the theme's name. With no portal and no preference, "Adwaita-dark" is dark by its
// name, while a bare "-dark" has no theme before the suffix and stays light.
TEST(GtkAppearance, SchemeRule) {
    struct Case {
        std::optional<std::uint32_t> portal;
        bool gtkPrefersDark;
        const char* theme;
        ColorScheme expected;
    };
    const Case cases[] = {
        {1u, false, "Adwaita", ColorScheme::dark},      // the portal's "prefer dark" wins
        {2u, true, "Adwaita-dark", ColorScheme::light}, // and so does its "prefer light"
        {0u, true, "Adwaita", ColorScheme::dark},       // no preference: GTK's setting
        {0u, false, "Adwaita", ColorScheme::light},
        {std::nullopt, false, "Adwaita-dark", ColorScheme::dark},
        {std::nullopt, false, "-dark", ColorScheme::light},
        {7u, false, "Adwaita", ColorScheme::light}, // unknown values count as no preference
    };
    for (const auto& c : cases)
        EXPECT_EQ(GtkAppearance::schemeFrom(c.portal, c.gtkPrefersDark, c.theme), c.expected)
            << (c.portal ? std::to_string(*c.portal) : "none") << " " << c.gtkPrefersDark << " " << c.theme;
}

// A theme chosen with GTK_THEME is what GTK draws with, whatever the settings and the portal say.
TEST(GtkAppearance, TheThemeChosenForTheProcessDecidesFirst) {
    // A theme named here decides even when it is not dark: "Adwaita" gives light although the
    // portal says 1 and GTK prefers dark. The same portal value gives dark in the last row, where
    // the variable has no say.
    struct Case {
        const char* variable;
        std::optional<std::uint32_t> portal;
        bool gtkPrefersDark;
        ColorScheme expected;
    };
    const Case cases[] = {
        {"Adwaita:dark", std::nullopt, false, ColorScheme::dark},
        {"Adwaita:dark", 2u, false, ColorScheme::dark},
        {"Adwaita-dark", 0u, false, ColorScheme::dark},
        {"Adwaita", 1u, true, ColorScheme::light},
        {"Adwaita:light", std::nullopt, true, ColorScheme::light},
        {"", 1u, false, ColorScheme::dark}, // unset: the portal as before
    };
    for (const auto& c : cases)
        EXPECT_EQ(GtkAppearance::schemeFrom(c.portal, c.gtkPrefersDark, "Adwaita", c.variable), c.expected)
            << c.variable;
}

// The default GtkSettings object is shared by the whole process, so a value left behind by one
// test would change what the next one starts from.
class GtkAppearanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        PELLORO_REQUIRE_GTK();
        settings = gtk_settings_get_default();
        g_object_get(settings, "gtk-application-prefer-dark-theme", &preferDark, "gtk-enable-animations",
                     &animations, nullptr);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when SetUp stops early; settings is then still null and
        // nothing was saved to put back.
        if (settings)
            g_object_set(settings, "gtk-application-prefer-dark-theme", preferDark, "gtk-enable-animations",
                         animations, nullptr);
    }
    GtkSettings* settings = nullptr;
    gboolean preferDark = FALSE;
    gboolean animations = TRUE;
};

TEST_F(GtkAppearanceTest, FollowsGtkSettingsAndTellsObservers) {
    GtkAppearance appearance({});
    int changes = 0;
    auto observing = appearance.observe([&] { ++changes; });

    // Sets a known start, since the desktop's own values may differ. This may or may not notify
    // the observer, so the count is taken after it and later compared with "greater than".
    g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, "gtk-enable-animations", TRUE,
                 nullptr);
    const int before = changes;
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::light);
    EXPECT_FALSE(appearance.reduceMotion());

    // GObject emits the change notification inside g_object_set, so the new scheme can be read at
    // once without pumping the loop.
    g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::dark);
    EXPECT_GT(changes, before);
    EXPECT_EQ(appearance.environment().colorScheme, ColorScheme::dark);

    const int afterScheme = changes;
    g_object_set(settings, "gtk-enable-animations", FALSE, nullptr);
    EXPECT_TRUE(appearance.reduceMotion());
    EXPECT_TRUE(appearance.environment().reduceMotion);
    EXPECT_GT(changes, afterScheme);
}

TEST_F(GtkAppearanceTest, RingSwitchIsSharedByEveryWindow) {
    GtkAppearance appearance({});
    EXPECT_FALSE(appearance.focusRingsShown());
    appearance.setFocusRingsShown(true);
    EXPECT_TRUE(appearance.focusRingsShown());
    appearance.setFocusRingsShown(false);
    EXPECT_FALSE(appearance.focusRingsShown());
}

// A stand-in for the desktop's settings portal on the test's private session bus.
class FakePortal {
public:
    // Returns false when there is no session bus, when the name request fails or times out, or
    // when another owner holds the name. The object is registered before the name is requested, so
    // a client that sees the name finds the object already there.
    bool start() {
        connection_ = Ref<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        if (!connection_)
            return false;
        static const char* xml = R"xml(
<node><interface name="org.freedesktop.portal.Settings">
  <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
</interface></node>)xml";
        info_.reset(g_dbus_node_info_new_for_xml(xml, nullptr));
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
               GDBusMethodInvocation* invocation, gpointer data) {
                // The arguments are ignored: each Read, whatever setting it asks for, is counted
                // and answered with the current scheme.
                auto self = static_cast<FakePortal*>(data);
                ++self->reads;
                // The older form: the value wrapped in one more variant.
                g_dbus_method_invocation_return_value(
                    invocation,
                    g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(self->scheme))));
            },
            nullptr,
            nullptr,
            {}};
        Error error;
        registration_ = registerObject(connection_.get(), "/org/freedesktop/portal/desktop",
                                       info_->interfaces[0], &vtable, this, error);
        const auto reply = Ref<GVariant>::adopt(g_dbus_connection_call_sync(
            connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr));
        if (!reply)
            return false;
        guint32 result = 0;
        g_variant_get(reply.get(), "(u)", &result);
        return result == 1; // the primary owner
    }
    // The value is stored before the signal goes out, so a Read made afterwards agrees with it.
    // The second signal has the same key under another namespace and carries a string, so a
    // listener that matched on the key alone would react to it too.
    void change(std::uint32_t value) {
        scheme = value;
        g_dbus_connection_emit_signal(
            connection_.get(), nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
            "SettingChanged",
            g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(value)),
            nullptr);
        // Noise the appearance must ignore.
        g_dbus_connection_emit_signal(connection_.get(), nullptr, "/org/freedesktop/portal/desktop",
                                      "org.freedesktop.portal.Settings", "SettingChanged",
                                      g_variant_new("(ssv)", "org.gnome.desktop.interface", "color-scheme",
                                                    g_variant_new_string("prefer-dark")),
                                      nullptr);
    }
    // The session bus connection is shared within the process and can outlive this object, so
    // dropping the reference would not give up the name; it has to be released by a call.
    ~FakePortal() {
        if (connection_)
            Ref<GVariant>::adopt(g_dbus_connection_call_sync(
                connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "ReleaseName", g_variant_new("(s)", "org.freedesktop.portal.Desktop"), nullptr,
                G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr));
    }

    std::uint32_t scheme = 1;
    int reads = 0;

private:
    // Members are destroyed in reverse order: the registration goes first, while the interface
    // description it was made from and the connection it lives on still exist.
    Ref<GDBusConnection> connection_;
    NodeInfoPtr info_;
    ObjectRegistration registration_;
};

TEST_F(GtkAppearanceTest, ReadsAndFollowsTheSettingsPortal) {
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no session bus: run under dbus-run-session (scripts/test does)";
    FakePortal portal;
    if (!portal.start())
        GTEST_SKIP() << "a settings portal already runs on this session bus";
    // GTK is set to light first, so the dark scheme expected below can come only from the portal,
    // whose value starts at 1.
    g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);

    GtkAppearance appearance({});
    int changes = 0;
    auto observing = appearance.observe([&] { ++changes; });
    // The portal's answer comes after construction, through the main loop. It takes the count from
    // 0 to 1.
    ASSERT_TRUE(testing::pumpUntil([&] { return changes == 1; })) << "the portal's answer arrives";
    EXPECT_EQ(portal.reads, 1);
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::dark);

    portal.change(2);
    ASSERT_TRUE(testing::pumpUntil([&] { return changes == 2; }));
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::light);

    // No preference: GTK's own setting decides again.
    g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
    // The portal still says 2, so GTK's new preference for dark has no effect until the portal
    // changes to 0.
    EXPECT_EQ(appearance.colorScheme(), ColorScheme::light);
    portal.change(0);
    EXPECT_TRUE(testing::pumpUntil([&] { return appearance.colorScheme() == ColorScheme::dark; }));
    // A few more turns give a surplus notification the chance to arrive before the count is
    // checked. The three expected are the first answer, the change to 2 and the change to 0.
    pump(5);
    EXPECT_EQ(changes, 3) << "a setting the portal overrides changes nothing; its own change tells once";
}

// Each round destroys the appearance before the loop has turned, then pumps so that a late reply
// can still come in. There is nothing to compare: a callback that used the destroyed object would
// show up as a crash or a sanitizer report.
TEST_F(GtkAppearanceTest, GoingAwayWhileThePortalAnswersIsSafe) {
    for (int i = 0; i < 3; ++i) {
        auto appearance = std::make_unique<GtkAppearance>(std::filesystem::path{});
        appearance.reset();
        pump(5);
    }
}

} // namespace
} // namespace pelloro
