// Ownership in the Linux layer: one owner type for every kind of resource an adapter holds, so that
// nothing is released by hand and nothing outlives what it points into.
//
// Namespace rule: every public name of the Linux layer is in `namespace pelloro`; helpers private to
// one file are in an anonymous namespace inside it; there is no other namespace.
//
//   auto bus = Ref<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
//   changed_ = connect(settings, "notify::gtk-theme-name", [this](GObject*, GParamSpec*) { update(); });
//   const auto ready = onReady(weak_.get(), [](Item& self, GObject* source, GAsyncResult* result) {
//       self.answered(source, result);
//   });
//   g_dbus_connection_call(bus.get(), ..., cancellable_.get(), ready.callback, ready.data);
//
// What holds what:
// - `Ref<T>`: one reference to a GObject (or a GVariant); copies add references. `adopt` takes over
//   a reference the caller owns (a `_new` or `_finish` result), `retain` adds one, sinking a floating one.
// - `Owned<T, release>` and its names (`BytesPtr`, `NodeInfoPtr`, ...): a value with one owner.
// - `Error`: the GError a call may set. `UniqueFd`: a file descriptor. `XDisplayPtr`: an X connection.
// - `Source`: a GLib source attached to a main context, destroyed with its owner.
// - `SignalConnection`: a handler that is disconnected when the connection goes, even when the object
//   it is connected to went first. `connect` with a receiver ties the handler to the receiver's life
//   instead, as g_signal_connect_object does, and the instance owns it.
// - `BusName`, `NameWatch`, `ObjectRegistration`, `SignalSubscription`: D-Bus registrations that end
//   with their owner.
// - `onReady`: the callback of one asynchronous GIO call, holding its owner weakly when given one.
//
// A handler or callback held by one of these members may capture `this`: it cannot outlive the
// member. GDBus may still deliver a name or bus signal callback queued before the registration ended,
// so those hold their owner weakly (`weakly`) instead.
//
// Threading: main thread, like the objects held; `Error`, `BytesPtr` and the like are plain values.
#pragma once

#include "Platform/WeakPtr.h"

#include <functional>
#include <gio/gio.h>
#include <glib-object.h>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

// Kept out of this header: Xlib's macros (None, Bool, Status...) clash with the app's names.
struct _XDisplay;
struct _XkbDesc;

namespace pelloro {

// --- One owner, released by one function ------------------------------------------------------------

template <auto release> struct Release {
    template <class T> void operator()(T* value) const { release(value); }
};
template <class T, auto release> using Owned = std::unique_ptr<T, Release<release>>;

using BytesPtr = Owned<GBytes, g_bytes_unref>;
using NodeInfoPtr = Owned<GDBusNodeInfo, g_dbus_node_info_unref>;
using UriPtr = Owned<GUri, g_uri_unref>;
using KeyFilePtr = Owned<GKeyFile, g_key_file_free>;
using MainLoopPtr = Owned<GMainLoop, g_main_loop_unref>;
// A string or array GLib hands over for the caller to g_free.
template <class T = gchar> using GFreePtr = Owned<T, g_free>;

struct CloseDisplay {
    void operator()(_XDisplay* display) const;
};
using XDisplayPtr = std::unique_ptr<_XDisplay, CloseDisplay>;
struct FreeKeyboard {
    void operator()(_XkbDesc* keyboard) const;
};
using XkbKeyboardPtr = std::unique_ptr<_XkbDesc, FreeKeyboard>;

// The error a GLib call may set through `out()`; move-only.
//
//   Error error;
//   if (!g_file_trash(file, nullptr, error.out()))
//       throw std::runtime_error(error.message());
class Error {
public:
    Error() = default;
    Error(Error&& other) noexcept : error_(std::exchange(other.error_, nullptr)) {}
    Error& operator=(Error&& other) noexcept {
        if (this != &other) {
            g_clear_error(&error_);
            error_ = std::exchange(other.error_, nullptr);
        }
        return *this;
    }
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    ~Error() { g_clear_error(&error_); }

    // Where the call writes its error; forgets the one held before.
    GError** out() {
        g_clear_error(&error_);
        return &error_;
    }
    GError* get() const { return error_; }
    explicit operator bool() const { return error_ != nullptr; }
    // The error's text; "unknown error" when a call failed without saying why.
    const char* message() const { return error_ ? error_->message : "unknown error"; }
    bool matches(GQuark domain, int code) const { return g_error_matches(error_, domain, code); }

private:
    GError* error_ = nullptr;
};

// A file descriptor, closed with its owner; move-only.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other)
            reset(std::exchange(other.fd_, -1));
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset(int fd = -1);
    // Hands the descriptor over to whoever closes it next.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

// --- References -------------------------------------------------------------------------------------

// How a reference-counted type is referenced: as a GObject, unless a type of its own follows.
template <class T> struct RefCounting {
    static T* ref(T* object) { return static_cast<T*>(g_object_ref(object)); }
    static T* refSink(T* object) { return static_cast<T*>(g_object_ref_sink(object)); }
    static void unref(T* object) { g_object_unref(object); }
};
template <> struct RefCounting<GVariant> {
    static GVariant* ref(GVariant* value) { return g_variant_ref(value); }
    static GVariant* refSink(GVariant* value) { return g_variant_ref_sink(value); }
    static void unref(GVariant* value) { g_variant_unref(value); }
};

// One reference to a GObject or GVariant; copying adds a reference, moving hands it on.
template <class T> class Ref {
public:
    Ref() = default;
    // Takes over a reference the caller owns (from a `_new` call, say); null stays null.
    static Ref adopt(T* object) {
        Ref ref;
        ref.object_ = object;
        return ref;
    }
    // Adds a reference of its own, sinking a floating one.
    static Ref retain(T* object) { return adopt(object ? RefCounting<T>::refSink(object) : nullptr); }

    Ref(const Ref& other) : object_(other.object_ ? RefCounting<T>::ref(other.object_) : nullptr) {}
    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Ref& operator=(Ref other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~Ref() { reset(); }

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    void reset() {
        if (auto* object = std::exchange(object_, nullptr))
            RefCounting<T>::unref(object);
    }
    // Hands the reference over to the caller, who now owns it.
    T* release() { return std::exchange(object_, nullptr); }

private:
    T* object_ = nullptr;
};

// Stores `value` on `object` under `key`; it is destroyed when the object is finalized or the key is
// set again.
template <class T> T& attach(gpointer object, const char* key, T value) {
    auto owned = std::make_unique<T>(std::move(value));
    T& stored = *owned;
    g_object_set_data_full(G_OBJECT(object), key, owned.release(),
                           [](gpointer data) { std::unique_ptr<T>(static_cast<T*>(data)); });
    return stored;
}

template <class T> T* attached(gpointer object, const char* key) {
    return static_cast<T*>(g_object_get_data(G_OBJECT(object), key));
}

// --- C++ callables as GLib callbacks -----------------------------------------------------------------

// Turns C++ callables into the function, data and destroy notify that GLib's callbacks take.
struct Callback {
    // The parameters and result of a callable with one, non-template call operator (a lambda).
    template <class> struct Signature;
    template <class C, class R, class... Args> struct Signature<R (C::*)(Args...) const> {
        using Result = R;
        using Parameters = std::tuple<Args...>;
    };
    template <class C, class R, class... Args> struct Signature<R (C::*)(Args...)> {
        using Result = R;
        using Parameters = std::tuple<Args...>;
    };
    template <class F> using SignatureOf = Signature<decltype(&F::operator())>;

    // The C function that calls a boxed `F` with the callback's parameters and the box as trailing data.
    template <class F, class R, class Parameters> struct Trampoline;
    template <class F, class R, class... Args> struct Trampoline<F, R, std::tuple<Args...>> {
        static R call(Args... args, gpointer box) { return (*static_cast<F*>(box))(args...); }
    };
    template <class F>
    static constexpr auto trampoline =
        &Trampoline<F, typename SignatureOf<F>::Result, typename SignatureOf<F>::Parameters>::call;

    template <class F> static gpointer box(F callable) { return new F(std::move(callable)); }
    template <class F> static void unbox(gpointer data) { delete static_cast<F*>(data); }

    // A closure for signals that calls `handler` and frees it with itself.
    template <class F> static GClosure* closure(F handler) {
        return g_cclosure_new(G_CALLBACK(trampoline<F>), box(std::move(handler)),
                              [](gpointer data, GClosure*) { unbox<F>(data); });
    }
};

// --- Main loop sources ------------------------------------------------------------------------------

// A source attached to a main context; destroyed when its owner goes (or `reset`), whether or not it
// already ended by itself. Move-only.
class Source {
public:
    Source() = default;
    // Attaches `fresh` (a new, unattached source) to `context` (none: the thread-default one) with
    // `callback` as its function, which returns G_SOURCE_CONTINUE or G_SOURCE_REMOVE and takes the
    // source kind's parameters (none for a timeout, idle or Unix signal, `int fd, GIOCondition` for a
    // Unix fd source).
    template <class F> static Source attach(GSource* fresh, F callback, GMainContext* context = nullptr) {
        g_source_set_callback(fresh, G_SOURCE_FUNC(Callback::trampoline<F>),
                              Callback::box(std::move(callback)), &Callback::unbox<F>);
        return adopt(fresh, context);
    }
    // Attaches `fresh`, which calls back by itself (a source of its own kind), to `context`.
    static Source adopt(GSource* fresh, GMainContext* context = nullptr);

    // Runs `callback` after `milliseconds` (and again each time it returns G_SOURCE_CONTINUE).
    template <class F> static Source timeout(guint milliseconds, F callback) {
        return attach(g_timeout_source_new(milliseconds), std::move(callback));
    }

    Source(Source&& other) noexcept : source_(std::exchange(other.source_, nullptr)) {}
    Source& operator=(Source&& other) noexcept {
        if (this != &other) {
            reset();
            source_ = std::exchange(other.source_, nullptr);
        }
        return *this;
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    ~Source() { reset(); }

    GSource* get() const { return source_; }
    explicit operator bool() const { return source_ != nullptr; }
    void reset();

private:
    GSource* source_ = nullptr;
};

// --- Signals ----------------------------------------------------------------------------------------

// One signal handler, disconnected when the connection is destroyed or `disconnect` is called. The
// object it is connected to may go first: the connection then has nothing left to do. Move-only.
class SignalConnection {
public:
    SignalConnection() = default;
    SignalConnection(gpointer instance, gulong handler) : handler_(handler) {
        g_weak_ref_init(&instance_, handler ? instance : nullptr);
    }
    SignalConnection(SignalConnection&& other) noexcept { *this = std::move(other); }
    SignalConnection& operator=(SignalConnection&& other) noexcept {
        if (this == &other)
            return *this;
        disconnect();
        // A weak reference lives at its own address, so it is set anew rather than moved.
        if (gpointer instance = g_weak_ref_get(&other.instance_)) {
            g_weak_ref_set(&instance_, instance);
            g_object_unref(instance);
        }
        g_weak_ref_set(&other.instance_, nullptr);
        handler_ = std::exchange(other.handler_, 0);
        return *this;
    }
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;
    ~SignalConnection() {
        disconnect();
        g_weak_ref_clear(&instance_);
    }

    void disconnect() {
        if (const gulong handler = std::exchange(handler_, 0)) {
            if (gpointer instance = g_weak_ref_get(&instance_)) {
                // The object may have dropped its handlers already, on its way out.
                if (g_signal_handler_is_connected(instance, handler))
                    g_signal_handler_disconnect(instance, handler);
                g_object_unref(instance);
            }
        }
        g_weak_ref_set(&instance_, nullptr);
    }
    // The object is alive and the handler still connected.
    bool connected() const {
        gpointer instance = handler_ ? g_weak_ref_get(&instance_) : nullptr;
        if (!instance)
            return false;
        const bool still = g_signal_handler_is_connected(instance, handler_);
        g_object_unref(instance);
        return still;
    }

private:
    mutable GWeakRef instance_{};
    gulong handler_ = 0;
};

// Connects `handler` to `signal` of `instance`. The handler takes the signal's parameters without the
// trailing user data (`[](GtkWidget* widget, GdkEvent* event) -> gboolean {...}`) and lives until the
// connection returned is gone.
template <class F> [[nodiscard]] SignalConnection connect(gpointer instance, const char* signal, F handler) {
    return SignalConnection(
        instance, g_signal_connect_closure(instance, signal, Callback::closure(std::move(handler)), FALSE));
}

// As `connect`, with the handler run after the class's own handler: for a key a widget may leave
// unhandled, say.
template <class F>
[[nodiscard]] SignalConnection connectAfter(gpointer instance, const char* signal, F handler) {
    return SignalConnection(
        instance, g_signal_connect_closure(instance, signal, Callback::closure(std::move(handler)), TRUE));
}

// Connects `handler` to `signal` of `instance` for as long as both `instance` and `receiver` live, as
// g_signal_connect_object does: the handler never runs once the receiver is finalized. The instance
// owns the handler; with the instance itself as receiver it simply lives with the instance.
template <class F> void connect(gpointer instance, const char* signal, gpointer receiver, F handler) {
    GClosure* closure = Callback::closure(std::move(handler));
    g_object_watch_closure(G_OBJECT(receiver), closure);
    g_signal_connect_closure(instance, signal, closure, FALSE);
}

// --- D-Bus ------------------------------------------------------------------------------------------

// An id that GDBus hands out for something that lasts until the id is given back, with the connection
// it belongs to when `release` takes one; move-only.
template <auto release> class BusId {
public:
    BusId() = default;
    explicit BusId(guint id) : id_(id) {}
    BusId(GDBusConnection* connection, guint id)
        : connection_(id ? Ref<GDBusConnection>::retain(connection) : Ref<GDBusConnection>()), id_(id) {}
    BusId(BusId&& other) noexcept
        : connection_(std::move(other.connection_)), id_(std::exchange(other.id_, 0)) {}
    BusId& operator=(BusId&& other) noexcept {
        if (this != &other) {
            reset();
            connection_ = std::move(other.connection_);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    BusId(const BusId&) = delete;
    BusId& operator=(const BusId&) = delete;
    ~BusId() { reset(); }

    explicit operator bool() const { return id_ != 0; }
    void reset() {
        if (const guint id = std::exchange(id_, 0)) {
            if constexpr (std::is_invocable_v<decltype(release), GDBusConnection*, guint>)
                release(connection_.get(), id);
            else
                release(id);
        }
        connection_.reset();
    }

private:
    Ref<GDBusConnection> connection_;
    guint id_ = 0;
};

using BusName = BusId<g_bus_unown_name>;
using NameWatch = BusId<g_bus_unwatch_name>;
using ObjectRegistration = BusId<g_dbus_connection_unregister_object>;
using SignalSubscription = BusId<g_dbus_connection_signal_unsubscribe>;

using NameOwned = std::function<void(GDBusConnection* connection, const char* name)>;
using NameAppeared = std::function<void(GDBusConnection* connection, const char* name, const char* owner)>;

// Owns `name` on `connection` until the result goes; `acquired` and `lost` may be empty.
[[nodiscard]] BusName ownName(GDBusConnection* connection, const char* name, GBusNameOwnerFlags flags,
                              NameOwned acquired, NameOwned lost);
// Watches `name` on `connection` until the result goes; `appeared` and `vanished` may be empty.
[[nodiscard]] NameWatch watchName(GDBusConnection* connection, const char* name, GBusNameWatcherFlags flags,
                                  NameAppeared appeared, NameOwned vanished);
// Serves `interface` at `path` through `vtable`, with `owner` as the vtable's user data, until the
// result goes (empty, with `error` set, when the path is taken).
[[nodiscard]] ObjectRegistration registerObject(GDBusConnection* connection, const char* path,
                                                GDBusInterfaceInfo* interface,
                                                const GDBusInterfaceVTable* vtable, gpointer owner,
                                                Error& error);
// Calls `received` with each matching signal's parameters until the result goes; a null filter
// matches anything.
[[nodiscard]] SignalSubscription subscribe(GDBusConnection* connection, const char* sender,
                                           const char* interface, const char* member, const char* path,
                                           std::function<void(GVariant* parameters)> received);

// --- Asynchronous GIO calls -------------------------------------------------------------------------

// The callback and its data for one asynchronous GIO call (`..., ready.callback, ready.data)`). GIO
// calls back exactly once, and the data goes then; so make it right before the call.
struct AsyncReady {
    GAsyncReadyCallback callback;
    gpointer data;
};

// Runs `done(GObject* source, GAsyncResult* result)` when the call completes.
template <class F> AsyncReady onReady(F done) {
    return {[](GObject* source, GAsyncResult* result, gpointer data) {
                const std::unique_ptr<F> owned(static_cast<F*>(data));
                (*owned)(source, result);
            },
            Callback::box(std::move(done))};
}

// Runs `body(T& owner, GObject* source, GAsyncResult* result)` when the call completes, if the owner
// still lives; otherwise the result is dropped unread.
template <class T, class Body> AsyncReady onReady(WeakPtr<T> owner, Body body) {
    return onReady([owner, body = std::move(body)](GObject* source, GAsyncResult* result) {
        if (T* self = owner.get())
            body(*self, source, result);
    });
}

} // namespace pelloro
