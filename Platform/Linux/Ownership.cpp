/*
 * Supplies the release calls and GLib registrations behind the owner types. The functions that
 * take C++ callables share one shape: they move the callables into one heap box, give GDBus
 * captureless lambdas that cast the data pointer back, and pass a destroy notify that deletes the
 * box. The id GDBus returns goes straight into an owner, so dropping that owner ends the
 * registration.
 */
#include "Platform/Linux/Ownership.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <unistd.h>

namespace pelloro {

namespace {

struct NameCallbacks {
    NameOwned acquired;
    NameOwned lost;
};

struct WatchCallbacks {
    NameAppeared appeared;
    NameOwned vanished;
};

} // namespace

void CloseDisplay::operator()(_XDisplay* display) const {
    XCloseDisplay(display);
}

void FreeKeyboard::operator()(_XkbDesc* keyboard) const {
    // With True as the last argument Xkb frees the whole description and ignores the component
    // mask, hence the 0.
    XkbFreeKeyboard(keyboard, 0, True);
}

void UniqueFd::reset(int fd) {
    // The new value is stored before the old one is closed. Descriptor 0 is valid, so only
    // negatives count as empty: holding 5, reset(7) keeps 7 and closes 5, while reset() leaves -1.
    if (const int old = std::exchange(fd_, fd); old >= 0)
        ::close(old);
}

Source Source::adopt(GSource* fresh, GMainContext* context) {
    // The context takes its own reference here, and the one from creation stays with the Source.
    // With no thread-default context this passes null, which GLib reads as the global default.
    g_source_attach(fresh, context ? context : g_main_context_get_thread_default());
    Source source;
    source.source_ = fresh;
    return source;
}

void Source::reset() {
    // Emptied first, so a destroy notify that gets back here finds nothing to release twice.
    // Destroying detaches the source from its context; the unref then gives up the creation
    // reference.
    if (GSource* source = std::exchange(source_, nullptr)) {
        g_source_destroy(source);
        g_source_unref(source);
    }
}

BusName ownName(GDBusConnection* connection, const char* name, GBusNameOwnerFlags flags, NameOwned acquired,
                NameOwned lost) {
    return BusName(g_bus_own_name_on_connection(
        connection, name, flags,
        [](GDBusConnection* bus, const char* owned, gpointer data) {
            if (auto& then = static_cast<NameCallbacks*>(data)->acquired)
                then(bus, owned);
        },
        [](GDBusConnection* bus, const char* owned, gpointer data) {
            if (auto& then = static_cast<NameCallbacks*>(data)->lost)
                then(bus, owned);
        },
        Callback::box(NameCallbacks{std::move(acquired), std::move(lost)}), &Callback::unbox<NameCallbacks>));
}

NameWatch watchName(GDBusConnection* connection, const char* name, GBusNameWatcherFlags flags,
                    NameAppeared appeared, NameOwned vanished) {
    return NameWatch(g_bus_watch_name_on_connection(
        connection, name, flags,
        [](GDBusConnection* bus, const char* watched, const char* owner, gpointer data) {
            if (auto& then = static_cast<WatchCallbacks*>(data)->appeared)
                then(bus, watched, owner);
        },
        [](GDBusConnection* bus, const char* watched, gpointer data) {
            if (auto& then = static_cast<WatchCallbacks*>(data)->vanished)
                then(bus, watched);
        },
        Callback::box(WatchCallbacks{std::move(appeared), std::move(vanished)}),
        &Callback::unbox<WatchCallbacks>));
}

ObjectRegistration registerObject(GDBusConnection* connection, const char* path,
                                  GDBusInterfaceInfo* interface, const GDBusInterfaceVTable* vtable,
                                  gpointer owner, Error& error) {
    // A failed call returns id 0, which makes the result empty. The null before the error is the
    // free function for `owner`: GDBus never frees it, so it must outlive the registration.
    return ObjectRegistration(
        connection,
        g_dbus_connection_register_object(connection, path, interface, vtable, owner, nullptr, error.out()));
}

SignalSubscription subscribe(GDBusConnection* connection, const char* sender, const char* interface,
                             const char* member, const char* path,
                             std::function<void(GVariant* parameters)> received) {
    using Received = std::function<void(GVariant*)>;
    // `received` is called without an emptiness check, so it must hold a callable.
    return SignalSubscription(
        connection,
        g_dbus_connection_signal_subscribe(
            connection, sender, interface, member, path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
               gpointer data) { (*static_cast<Received*>(data))(parameters); },
            Callback::box(std::move(received)), &Callback::unbox<Received>));
}

} // namespace pelloro
