/*
 * Talks to the desktop's notification server over D-Bus without blocking, apart from connecting
 * and flushing. Requests go out through `call`, which returns at once and hands the reply or an
 * error text to a callback from the main loop, in the same shape when there is no bus. In the
 * other direction a name watch feeds `ownerIs`, and a signal subscription feeds `signalled`. The
 * two share `ownerUnique_`: signals are dropped until the watch has reported an owner.
 */
#include "Platform/Linux/DBusNotificationServer.h"

#include "Platform/Log.h"

#include <cstring>

namespace pelloro {

namespace {

constexpr const char* interfaceName = "org.freedesktop.Notifications";

// User data for the signal subscription, whose plain C callback can capture nothing. The
// subscription owns the box and frees it through `Callback::unbox`; the weak pointer turns a
// signal delivered after the server's destruction into a no-op.
struct SignalBox {
    WeakPtr<DBusNotificationServer> server;
    std::function<void(DBusNotificationServer&, const char*, const char*, GVariant*)> handle;
};

} // namespace

DBusNotificationServer::DBusNotificationServer(Ref<GDBusConnection> bus) : bus_(std::move(bus)) {
    // Without a bus nothing is watched, so `ownerUnique_` and `owner_` stay empty and `call` takes
    // its answer-later branch.
    if (!bus_)
        return;
    watch_ = watchName(bus_.get(), name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                       weakly(weak_.get(), [](DBusNotificationServer& self, GDBusConnection*, const char*,
                                              const char* owner) { self.ownerIs(owner); }),
                       weakly(weak_.get(), [](DBusNotificationServer& self, GDBusConnection*, const char*) {
                           self.ownerIs(nullptr);
                       }));
    // The bus delivers only what the match names; the owner check in `signalled` is what makes it safe.
    SignalBox box{weak_.get(), [](DBusNotificationServer& self, const char* sender, const char* member,
                                  GVariant* parameters) { self.signalled(sender, member, parameters); }};
    // The null member subscribes to all signals of the interface at this path; `signalled` sorts
    // them by name and ignores the rest.
    const guint id = g_dbus_connection_signal_subscribe(
        bus_.get(), name, interfaceName, nullptr, path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char* sender, const char*, const char*, const char* member,
           GVariant* parameters, gpointer data) {
            auto* signal = static_cast<SignalBox*>(data);
            if (auto* self = signal->server.get())
                signal->handle(*self, sender, member, parameters);
        },
        Callback::box(std::move(box)), &Callback::unbox<SignalBox>);
    signals_ = SignalSubscription(bus_.get(), id);
}

std::unique_ptr<DBusNotificationServer> DBusNotificationServer::onSessionBus() {
    Error error;
    auto bus = Ref<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    // A missing bus is logged but still gives an object, so callers get a usable server rather
    // than a null pointer.
    if (!bus)
        Log::app.notice(std::string("no session bus, so no notifications: ") + error.message());
    return std::make_unique<DBusNotificationServer>(std::move(bus));
}

DBusNotificationServer::~DBusNotificationServer() {
    // GIO completes a cancelled call later, from the main loop, when this object is already gone.
    // That is why the completions are bound to `weak_` and not to `this`.
    g_cancellable_cancel(cancellable_.get());
}

void DBusNotificationServer::ownerIs(const char* unique) {
    const std::string now = unique ? unique : "";
    // Drops repeated reports. As `ownerUnique_` starts empty, a first report that nobody owns the
    // name is dropped too and calls no handler.
    if (now == ownerUnique_)
        return;
    // Both fields change before the handler runs, so `owner()` read inside it gives the new owner.
    // With bus GUID "ab12" and unique name ":1.42", `owner_` becomes "ab12 :1.42".
    ownerUnique_ = now;
    owner_ = now.empty() ? std::string() : std::string(g_dbus_connection_get_guid(bus_.get())) + " " + now;
    // A copy, so the closure stays alive if the handler assigns a new `onOwnerChanged` while
    // running.
    auto handler = onOwnerChanged;
    handler();
}

void DBusNotificationServer::signalled(const char* sender, const char* member, GVariant* parameters) {
    // The bus stamps a signal with its sender's unique name, not the name it owns, so the
    // comparison needs `ownerUnique_`; `owner_` with its GUID prefix would not match.
    if (!sender || ownerUnique_.empty() || ownerUnique_ != sender)
        return;
    const bool action = std::strcmp(member, "ActionInvoked") == 0;
    const bool token = std::strcmp(member, "ActivationToken") == 0;
    // The type is checked before unpacking because the sender is another process, and
    // `g_variant_get` requires a value that matches its format.
    if ((action || token || std::strcmp(member, "NotificationReplied") == 0) &&
        g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        guint32 id = 0;
        const char* text = nullptr;
        // "&s" borrows the text from `parameters`, so `text` is valid while the handler runs; a
        // handler that needs it longer must copy it.
        g_variant_get(parameters, "(u&s)", &id, &text);
        // Copies: a handler may replace the callbacks.
        auto handler = action ? onAction : token ? onActivationToken : onReplied;
        handler(id, text);
    } else if (std::strcmp(member, "NotificationClosed") == 0 &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        guint32 id = 0, reason = 0;
        // The reason is unpacked because the format must cover the whole tuple; the handler gets
        // the id alone.
        g_variant_get(parameters, "(uu)", &id, &reason);
        auto handler = onClosed;
        handler(id);
    }
}

// `done` gets either a reply and an empty error, or a null reply and an error text. GDBus fails a
// call whose answer is not of type `reply`, so callers unpack without checking again; a null
// `reply` accepts any type.
void DBusNotificationServer::call(const char* method, GVariant* parameters, const GVariantType* reply,
                                  std::function<void(Ref<GVariant>, std::string)> done) {
    if (!bus_) {
        // Nothing takes the (floating) parameters: they go here.
        const auto dropped = Ref<GVariant>::retain(parameters);
        // Answered on a later turn, as a bus would.
        auto later = [done = std::move(done)]() -> gboolean {
            done({}, "no session bus");
            return G_SOURCE_REMOVE;
        };
        using Later = decltype(later);
        // This source is tied to neither `weak_` nor `cancellable_`: `done` still runs if the
        // server is destroyed before the idle turn. G_SOURCE_REMOVE makes it run once, and the
        // closure is then freed by `unbox`.
        g_idle_add_full(G_PRIORITY_DEFAULT, G_SOURCE_FUNC(Callback::trampoline<Later>),
                        Callback::box(std::move(later)), &Callback::unbox<Later>);
        return;
    }
    const auto ready = onReady(weak_.get(), [done = std::move(done)](DBusNotificationServer&, GObject* source,
                                                                     GAsyncResult* result) {
        Error error;
        // The finish call returns a reference the caller owns, hence `adopt`, or null with `error`
        // set.
        auto answer = Ref<GVariant>::adopt(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
        done(std::move(answer), answer ? std::string() : std::string(error.message()));
    });
    // Takes over the floating `parameters`. After 10000 ms without an answer the call completes
    // with a timeout error, so a hung server cannot keep `done` waiting forever.
    g_dbus_connection_call(bus_.get(), name, path, interfaceName, method, parameters, reply,
                           G_DBUS_CALL_FLAGS_NONE, 10000, cancellable_.get(), ready.callback, ready.data);
}

void DBusNotificationServer::information(std::function<void(std::optional<Information>)> done) {
    call("GetServerInformation", nullptr, G_VARIANT_TYPE("(ssss)"), [done](Ref<GVariant> reply, std::string) {
        if (!reply) {
            done(std::nullopt);
            return;
        }
        const char *serverName = nullptr, *vendor = nullptr, *version = nullptr, *spec = nullptr;
        g_variant_get(reply.get(), "(&s&s&s&s)", &serverName, &vendor, &version, &spec);
        done(Information{serverName, vendor, version});
    });
}

void DBusNotificationServer::capabilities(std::function<void(std::vector<std::string>)> done) {
    call("GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"), [done](Ref<GVariant> reply, std::string) {
        std::vector<std::string> list;
        // A failed call gives an empty list, which the caller cannot tell from a server that
        // reports no capabilities.
        if (reply) {
            GVariantIter* names = nullptr;
            g_variant_get(reply.get(), "(as)", &names);
            // "as" allocates an iterator that the caller must free; the strings it yields are
            // borrowed from `reply` and copied into `list`.
            const Owned<GVariantIter, g_variant_iter_free> iter(names);
            const char* capability = nullptr;
            while (g_variant_iter_next(iter.get(), "&s", &capability))
                list.emplace_back(capability);
        }
        done(std::move(list));
    });
}

std::string DBusNotificationServer::busText(std::string_view text, bool lines) {
    // Without its NULs first: the check below would read one as the text's end.
    std::string bytes(text);
    std::erase(bytes, '\0');
    const GFreePtr<char> valid(g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size())));
    std::string out;
    // Stepping by character relies on the text having been made valid above. With `lines` false,
    // "a\tb\r\nc" becomes "a b c"; with `lines` true it becomes "a b", a line break and "c".
    for (const char* at = valid.get(); *at; at = g_utf8_next_char(at)) {
        const gunichar c = g_utf8_get_char(at);
        // Tab and line break are control characters themselves, so they must be handled before the
        // general test, which would drop them as it does '\r'.
        if (c == '\t' || (c == '\n' && !lines))
            out += ' ';
        else if (c == '\n')
            out += '\n';
        else if (!g_unichar_iscntrl(c))
            out.append(at, static_cast<std::size_t>(g_utf8_next_char(at) - at));
    }
    return out;
}

// Returns a floating value, which `call` consumes.
GVariant* DBusNotificationServer::parameters(const DesktopNotification& notification) {
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // Ids and labels alternate in one flat array: two actions give four strings, in the order id,
    // label, id, label.
    for (const auto& [id, label] : notification.actions) {
        g_variant_builder_add(&actions, "s", busText(id, false).c_str());
        g_variant_builder_add(&actions, "s", busText(label, false).c_str());
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // An unset value leaves its hint out altogether, while a set but empty one is sent as an empty
    // string.
    auto text = [&](const char* key, const std::optional<std::string>& value) {
        if (value)
            g_variant_builder_add(&hints, "{sv}", key, g_variant_new_string(busText(*value, false).c_str()));
    };
    text("image-path", notification.imagePath);
    text("desktop-entry", notification.desktopEntry);
    text("category", notification.category);
    text("sound-name", notification.soundName);
    text("x-kde-reply-placeholder-text", notification.replyPlaceholder);
    text("x-kde-reply-submit-button-text", notification.replyButton);
    if (notification.silent)
        g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
    // The hint must go out as a byte; a plain integer would give the variant another type.
    g_variant_builder_add(&hints, "{sv}", "urgency",
                          g_variant_new_byte(static_cast<guchar>(notification.urgency)));
    // Consumes both builders, so neither needs clearing. The temporary texts live until the call
    // returns, by which time they are copied. The final -1 leaves the expiry time to the server.
    return g_variant_new("(susssasa{sv}i)", "Pelloro", notification.replaces, "",
                         busText(notification.summary, false).c_str(),
                         busText(notification.body, true).c_str(), &actions, &hints, -1);
}

void DBusNotificationServer::notify(DesktopNotification notification, std::function<void(Posted)> done) {
    // `done` receives the error text or the server's id; that id is what later signals and `close`
    // refer to.
    call("Notify", parameters(notification), G_VARIANT_TYPE("(u)"),
         [done](Ref<GVariant> reply, std::string error) {
             if (!reply) {
                 done(std::move(error));
                 return;
             }
             guint32 id = 0;
             g_variant_get(reply.get(), "(u)", &id);
             done(id);
         });
}

void DBusNotificationServer::close(std::uint32_t id) {
    // The reply is ignored, so closing an id the server no longer knows has no effect here.
    call("CloseNotification", g_variant_new("(u)", id), nullptr, [](Ref<GVariant>, std::string) {});
}

// `call` merely queues its message. This blocks until queued messages are written out, without
// waiting for replies, which matters when the process is about to exit.
void DBusNotificationServer::flush() {
    if (bus_)
        g_dbus_connection_flush_sync(bus_.get(), nullptr, nullptr);
}

} // namespace pelloro
