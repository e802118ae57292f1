// Idle time from a private Xvfb's screen-saver extension, and the answer without a display; idle time
// from the desktop's idle monitors on a private bus.
#include "Fakes/CapturingLogSink.h"
#include "Platform/Linux/DBusIdleTime.h"
#include "Platform/Linux/XssIdleTime.h"
#include "Support/MainLoop.h"
#include "Support/PrivateBus.h"
#include "Support/PrivateXServer.h"

#include <gtest/gtest.h>

using namespace pelloro;

namespace {

TEST(XssIdleTime, ReadsTheServersIdleTimeAndInputResetsIt) {
    std::string why;
    const auto server = PrivateXServer::start(why);
    if (!server)
        GTEST_SKIP() << why;
    if (!PrivateXServer::has("xdotool"))
        GTEST_SKIP() << "xdotool is not installed; the idle test moves the pointer with it";
    XssIdleTime idle(server->name());
    const auto before = idle.idleSeconds();
    ASSERT_TRUE(before.has_value());
    EXPECT_GE(*before, 0.0);
    // A fresh server counts from its start; input starts the count again, well below a minute.
    ASSERT_TRUE(server->run({"xdotool", "mousemove", "10", "10"}));
    const auto after = idle.idleSeconds();
    ASSERT_TRUE(after.has_value());
    EXPECT_LT(*after, 60.0);
}

TEST(XssIdleTime, WithoutADisplayItCannotTell) {
    XssIdleTime idle(":65000");
    EXPECT_EQ(idle.idleSeconds(), std::nullopt);
    EXPECT_EQ(idle.idleSeconds(), std::nullopt);
}

// An idle monitor of the desktop's on the bus: GNOME's (milliseconds) or the freedesktop screen saver
// (seconds); a monitor that cannot tell answers with an error, as GNOME's screen saver does.
class StandInIdleMonitor {
public:
    enum class Kind { mutter, screenSaver };

    static std::unique_ptr<StandInIdleMonitor> start(const PrivateBus& bus, Kind kind,
                                                     std::optional<guint64> idle) {
        std::unique_ptr<StandInIdleMonitor> monitor(new StandInIdleMonitor());
        monitor->idle_ = idle;
        monitor->kind_ = kind;
        monitor->connection_ = bus.connect();
        const bool mutter = kind == Kind::mutter;
        const std::string xml = std::string("<node><interface name='") +
                                (mutter ? "org.gnome.Mutter.IdleMonitor" : "org.freedesktop.ScreenSaver") +
                                "'><method name='" + (mutter ? "GetIdletime" : "GetSessionIdleTime") +
                                "'><arg type='" + (mutter ? "t" : "u") +
                                "' direction='out'/></method></interface></node>";
        Error error;
        monitor->node_.reset(g_dbus_node_info_new_for_xml(xml.c_str(), error.out()));
        static const GDBusInterfaceVTable vtable{&StandInIdleMonitor::call, nullptr, nullptr, {}};
        monitor->object_ =
            registerObject(monitor->connection_.get(),
                           mutter ? "/org/gnome/Mutter/IdleMonitor/Core" : "/org/freedesktop/ScreenSaver",
                           monitor->node_->interfaces[0], &vtable, monitor.get(), error);
        auto* self = monitor.get();
        monitor->name_ = ownName(monitor->connection_.get(),
                                 mutter ? "org.gnome.Mutter.IdleMonitor" : "org.freedesktop.ScreenSaver",
                                 G_BUS_NAME_OWNER_FLAGS_NONE,
                                 [self](GDBusConnection*, const char*) { self->owned_ = true; }, {});
        if (!monitor->object_ || !runUntil([self] { return self->owned_; }))
            return nullptr;
        return monitor;
    }

private:
    StandInIdleMonitor() = default;
    static void call(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
                     GDBusMethodInvocation* invocation, gpointer data) {
        const auto& self = *static_cast<StandInIdleMonitor*>(data);
        if (!self.idle_)
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.NotSupported",
                                                       "not supported");
        else if (self.kind_ == Kind::mutter)
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(t)", *self.idle_));
        else
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(u)", static_cast<guint32>(*self.idle_)));
    }

    Kind kind_ = Kind::mutter;
    std::optional<guint64> idle_;
    Ref<GDBusConnection> connection_;
    NodeInfoPtr node_;
    ObjectRegistration object_;
    BusName name_;
    bool owned_ = false;
};

// The stand-in monitors answer on this thread's loop, so the question, which blocks, goes from another.
std::optional<double> askWhileServing(DBusIdleTime& idle) {
    return whileServing([&] { return idle.idleSeconds(); });
}

TEST(DBusIdleTime, TheDesktopsIdleMonitorAnswersOrTheLogSaysOnceThatNoneDoes) {
    using Kind = StandInIdleMonitor::Kind;
    struct Monitor {
        Kind kind;
        std::optional<guint64> idle; // none: answers with an error
    };
    struct Row {
        const char* what;
        std::vector<Monitor> monitors;
        std::optional<double> seconds;
    } rows[] = {
        {"GNOME's monitor, in milliseconds", {{Kind::mutter, 654321}}, 654.321},
        {"the freedesktop screen saver, in seconds", {{Kind::screenSaver, 700}}, 700.0},
        {"GNOME's first", {{Kind::mutter, 5000}, {Kind::screenSaver, 700}}, 5.0},
        {"a screen saver that cannot tell", {{Kind::screenSaver, std::nullopt}}, std::nullopt},
        {"no monitor at all", {}, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::string why;
        const auto bus = PrivateBus::start(why);
        if (!bus)
            GTEST_SKIP() << why;
        std::vector<std::unique_ptr<StandInIdleMonitor>> monitors;
        for (const auto& monitor : row.monitors) {
            monitors.push_back(StandInIdleMonitor::start(*bus, monitor.kind, monitor.idle));
            ASSERT_TRUE(monitors.back());
        }
        auto log = CapturingLogSink::install();
        DBusIdleTime idle(bus->connect());
        EXPECT_EQ(askWhileServing(idle), row.seconds);
        EXPECT_EQ(askWhileServing(idle), row.seconds);
        std::size_t told = 0;
        for (const auto& line : log->lines())
            told += line.message.find("no idle monitor") != std::string::npos ? 1 : 0;
        EXPECT_EQ(told, row.seconds ? 0u : 1u);
    }
}

} // namespace
