/*
 * Asks two desktop services in turn over the bus, waiting for each reply, and gives the first
 * usable one as seconds. Every failure reaches idleSeconds as an empty reply, so it simply falls
 * through to the next service and finally to none.
 */
#include "Platform/Linux/DBusIdleTime.h"

#include "Platform/Log.h"

#include <utility>

namespace pelloro {
namespace {

constexpr int timeoutMs = 1000;

// The reply of a method that takes nothing, when it has the type `type`.
Ref<GVariant> ask(GDBusConnection* connection, const char* name, const char* path, const char* interface,
                  const char* method, const char* type) {
    if (!connection)
        return {};
    // A reply of another type counts as an error in GLib, so the fixed formats used on the result
    // below always fit it.
    return Ref<GVariant>::adopt(
        g_dbus_connection_call_sync(connection, name, path, interface, method, nullptr, G_VARIANT_TYPE(type),
                                    G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs, nullptr, nullptr));
}

} // namespace

DBusIdleTime::DBusIdleTime(Ref<GDBusConnection> connection) : connection_(std::move(connection)) {}

std::optional<double> DBusIdleTime::idleSeconds() {
    if (const auto mutter =
            ask(connection_.get(), "org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                "org.gnome.Mutter.IdleMonitor", "GetIdletime", "(t)")) {
        guint64 milliseconds = 0;
        g_variant_get(mutter.get(), "(t)", &milliseconds);
        // Dividing by a double keeps the fraction: 90500 becomes 90.5.
        return static_cast<double>(milliseconds) / 1000.0;
    }
    if (const auto screenSaver =
            ask(connection_.get(), "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                "org.freedesktop.ScreenSaver", "GetSessionIdleTime", "(u)")) {
        guint32 seconds = 0;
        g_variant_get(screenSaver.get(), "(u)", &seconds);
        return static_cast<double>(seconds);
    }
    // The exchange returns the old flag while setting it, so only the first miss is logged.
    if (!std::exchange(toldNone_, true))
        Log::app.notice("no idle monitor on this desktop answers: a new version is put in place at quit or "
                        "with Restart to Update, never by itself");
    return std::nullopt;
}

} // namespace pelloro
