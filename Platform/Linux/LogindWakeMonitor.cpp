#include "Platform/Linux/LogindWakeMonitor.h"

#include "Platform/Linux/GObjectPtr.h"
#include "Platform/Log.h"

#include <gio/gio.h>

namespace pelloro {

namespace {

constexpr const char* loginManager = "org.freedesktop.login1";
constexpr const char* matchRule = "type='signal',sender='org.freedesktop.login1',"
                                  "interface='org.freedesktop.login1.Manager',member='PrepareForSleep',"
                                  "path='/org/freedesktop/login1'";

} // namespace

struct LogindWakeMonitor::State {
    GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
    GObjectPtr<GDBusConnection> connection;
    guint subscription = 0;
    bool listening = false;
    CallbackList<> callbacks;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        g_cancellable_cancel(cancellable.get());
        if (subscription)
            g_dbus_connection_signal_unsubscribe(connection.get(), subscription);
        if (connection)
            g_dbus_connection_close(connection.get(), nullptr, nullptr, nullptr);
    }

    // GDBus may still deliver a signal after the unsubscription, so the callback holds the state
    // weakly.
    static void signalled(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer data) {
        const auto state = static_cast<std::weak_ptr<State>*>(data)->lock();
        if (!state || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
            return;
        gboolean goingToSleep = FALSE;
        g_variant_get(parameters, "(b)", &goingToSleep);
        if (!goingToSleep)
            state->callbacks.notify();
    }

    static void connected(GObject*, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<std::weak_ptr<State>> weak(static_cast<std::weak_ptr<State>*>(data));
        GError* error = nullptr;
        GObjectPtr<GDBusConnection> connection(g_dbus_connection_new_for_address_finish(result, &error));
        const GErrorPtr failure(error);
        if (!connection) {
            if (!g_error_matches(failure.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
                Log::app.debug(std::string("no system bus, waking from sleep goes unnoticed: ") +
                               (failure ? failure->message : "unknown error"));
            return;
        }
        const auto state = weak->lock();
        if (!state) {
            g_dbus_connection_close(connection.get(), nullptr, nullptr, nullptr);
            return;
        }
        g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
        state->subscription = g_dbus_connection_signal_subscribe(
            connection.get(), loginManager, "org.freedesktop.login1.Manager", "PrepareForSleep",
            "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &State::signalled,
            new std::weak_ptr<State>(state),
            [](gpointer p) { delete static_cast<std::weak_ptr<State>*>(p); });
        state->connection = std::move(connection);
        // GDBus adds its match rule on the bus in its own time. The same rule added once more by hand,
        // and answered, tells when signals are certain to arrive; the bus counts duplicate rules, and
        // closing the connection drops both.
        g_dbus_connection_call(state->connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "AddMatch", g_variant_new("(s)", matchRule), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, state->cancellable.get(), &State::confirmed,
                               new std::weak_ptr<State>(state));
    }

    static void confirmed(GObject* connection, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<std::weak_ptr<State>> weak(static_cast<std::weak_ptr<State>*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, &error);
        const GErrorPtr failure(error);
        if (reply)
            g_variant_unref(reply);
        if (const auto state = weak->lock())
            state->listening = true;
    }
};

LogindWakeMonitor::LogindWakeMonitor(std::string busAddress) : state_(std::make_shared<State>()) {
    if (busAddress.empty()) {
        GError* error = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
        const GErrorPtr failure(error);
        if (!address) {
            Log::app.debug(std::string("no system bus address, waking from sleep goes unnoticed: ") +
                           (failure ? failure->message : "unknown error"));
            return;
        }
        busAddress = address;
        g_free(address);
    }
    g_dbus_connection_new_for_address(
        busAddress.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, state_->cancellable.get(), &State::connected, new std::weak_ptr<State>(state_));
}

LogindWakeMonitor::~LogindWakeMonitor() = default;

Subscription LogindWakeMonitor::onWake(std::function<void()> woke) {
    return state_->callbacks.add(std::move(woke));
}

bool LogindWakeMonitor::listening() const {
    return state_->listening;
}

} // namespace pelloro
