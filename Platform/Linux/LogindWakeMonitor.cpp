/*
 * Turns logind's sleep signal into wake callbacks through a chain of asynchronous steps on a bus
 * connection of its own. The constructor finds an address and starts connecting, `connected`
 * subscribes and asks the bus to confirm a match rule, and `signalled` picks out the wake-ups and
 * notifies `callbacks_`. The pending calls share one cancellable, which the destructor cancels.
 * Callbacks can be added before the connection is up, since the list does not depend on it.
 */
#include "Platform/Linux/LogindWakeMonitor.h"

#include "Platform/Log.h"

namespace pelloro {

namespace {

constexpr const char* loginManager = "org.freedesktop.login1";
// Keep sender, interface, member and path in step with the arguments of `subscribe` in
// `connected`: the bus's answer to this rule stands for that subscription only while both describe
// the same signal.
constexpr const char* matchRule = "type='signal',sender='org.freedesktop.login1',"
                                  "interface='org.freedesktop.login1.Manager',member='PrepareForSleep',"
                                  "path='/org/freedesktop/login1'";

} // namespace

LogindWakeMonitor::LogindWakeMonitor(std::string busAddress) {
    // A given address skips the system bus lookup. If the lookup fails, no connection is started,
    // and `onWake` still accepts callbacks that then stay uncalled.
    if (busAddress.empty()) {
        Error error;
        const GFreePtr<> address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, error.out()));
        if (!address) {
            Log::app.debug(std::string("no system bus address, waking from sleep goes unnoticed: ") +
                           error.message());
            return;
        }
        busAddress = address.get();
    }
    const auto ready = onReady(weak_.get(), [](LogindWakeMonitor& self, GObject*, GAsyncResult* result) {
        Error error;
        auto connection =
            Ref<GDBusConnection>::adopt(g_dbus_connection_new_for_address_finish(result, error.out()));
        if (!connection) {
            // Cancellation comes from the destructor and is no failure of the bus, so it is not
            // logged.
            if (!error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED))
                Log::app.debug(std::string("no system bus, waking from sleep goes unnoticed: ") +
                               error.message());
            return;
        }
        self.connected(std::move(connection));
    });
    // The message bus flag makes GDBus send the Hello call that a bus expects before other
    // traffic. The connection is private to this monitor, so the destructor can close it without
    // cutting off other users of the bus.
    g_dbus_connection_new_for_address(
        busAddress.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable_.get(), ready.callback, ready.data);
}

LogindWakeMonitor::~LogindWakeMonitor() {
    g_cancellable_cancel(cancellable_.get());
    subscription_.reset();
    if (connection_)
        g_dbus_connection_close(connection_.get(), nullptr, nullptr, nullptr);
}

void LogindWakeMonitor::connected(Ref<GDBusConnection> connection) {
    connection_ = std::move(connection);
    // Losing the bus must not end the process; with this set, GDBus would raise SIGTERM when the
    // connection closes.
    g_dbus_connection_set_exit_on_close(connection_.get(), FALSE);
    // GDBus may still deliver a signal queued before the unsubscription, so the handler holds the monitor
    // weakly.
    subscription_ = subscribe(connection_.get(), loginManager, "org.freedesktop.login1.Manager",
                              "PrepareForSleep", "/org/freedesktop/login1",
                              weakly(weak_.get(), [](LogindWakeMonitor& self, GVariant* parameters) {
                                  self.signalled(parameters);
                              }));
    // GDBus adds its match rule on the bus in its own time. The same rule added once more by hand, and
    // answered, tells when signals are certain to arrive; the bus counts duplicate rules, and closing the
    // connection drops both.
    const auto ready =
        onReady(weak_.get(), [](LogindWakeMonitor& self, GObject* source, GAsyncResult* result) {
            const auto reply = Ref<GVariant>::adopt(
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
            self.listening_ = true;
        });
    g_dbus_connection_call(connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "AddMatch", g_variant_new("(s)", matchRule), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(), ready.callback, ready.data);
}

void LogindWakeMonitor::signalled(GVariant* parameters) {
    // `g_variant_get` needs a value that matches its format string, so a signal with another
    // signature is dropped first.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
        return;
    gboolean goingToSleep = FALSE;
    g_variant_get(parameters, "(b)", &goingToSleep);
    if (!goingToSleep)
        callbacks_.notify();
}

Subscription LogindWakeMonitor::onWake(std::function<void()> woke) {
    return callbacks_.add(std::move(woke));
}

} // namespace pelloro
