/*
 * Serves the desktop notification interface on its own connection to a private bus. `start`
 * registers the object, then claims the name and runs the main loop until the claim succeeds.
 * Client calls then arrive in `call`, which records them and remembers which connection posted
 * each id; `invoke` and `reply` use that record to address their signals. Calls are handled only
 * while the main loop turns, so a test must run it before looking at what was recorded.
 */
#include "Support/FakeNotificationDaemon.h"

#include "Support/MainLoop.h"

namespace pelloro {

namespace {

// GDBus checks incoming calls against these signatures before passing them on, so the format
// strings in `call` can rely on the argument types. Change one and the other must follow.
constexpr const char* introspection = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="ActivationToken"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationReplied"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>)";

} // namespace

std::unique_ptr<FakeNotificationDaemon> FakeNotificationDaemon::start(const PrivateBus& bus, Options options,
                                                                      std::string& why) {
    std::unique_ptr<FakeNotificationDaemon> daemon(new FakeNotificationDaemon());
    daemon->options_ = options;
    daemon->connection_ = bus.connect();
    if (!daemon->connection_) {
        why = "no connection to the private bus";
        return nullptr;
    }
    Error error;
    daemon->node_.reset(g_dbus_node_info_new_for_xml(introspection, error.out()));
    static const GDBusInterfaceVTable vtable{&FakeNotificationDaemon::call, nullptr, nullptr, {}};
    // Registered before the name is claimed, so a client that sees the name owned finds the object
    // already there.
    daemon->object_ = registerObject(daemon->connection_.get(), "/org/freedesktop/Notifications",
                                     daemon->node_->interfaces[0], &vtable, daemon.get(), error);
    if (!daemon->object_) {
        why = std::string("cannot serve the notifications object: ") + error.message();
        return nullptr;
    }
    // The callback holds the object's address, not the local unique_ptr, which is moved out on
    // return while the address stays the same.
    auto* self = daemon.get();
    daemon->name_ =
        ownName(daemon->connection_.get(), "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                [self](GDBusConnection*, const char*) { self->owned_ = true; }, {});
    if (!runUntil([self] { return self->owned_; })) {
        why = "the notifications name was not owned in time";
        return nullptr;
    }
    return daemon;
}

// Members go in reverse order of declaration, so the name and the object registration are dropped
// before the connection they belong to.
FakeNotificationDaemon::~FakeNotificationDaemon() = default;

// Each branch answers the invocation exactly once; a caller left without an answer would wait for
// its timeout.
void FakeNotificationDaemon::call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                                  GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto& self = *static_cast<FakeNotificationDaemon*>(data);
    const std::string name = method;
    if (name == "GetServerInformation") {
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(ssss)", "fake", "pelloro", "1", "1.2"));
    } else if (name == "GetCapabilities") {
        GVariantBuilder list;
        g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
        for (const auto& capability : self.options_.capabilities)
            g_variant_builder_add(&list, "s", capability.c_str());
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &list));
    } else if (name == "Notify") {
        const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
        guint32 replaces = 0;
        GVariantIter *actions = nullptr, *hints = nullptr;
        gint32 timeout = 0;
        // The & formats borrow text from `parameters`, while the two iterators are new and are
        // freed below.
        g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &app, &replaces, &icon, &summary, &body, &actions,
                      &hints, &timeout);
        // A new notification takes the next id and a replacement keeps the one it names: the first
        // gets 1, a replacement of 1 stays 1, and the next new one gets 2.
        Notified entry{replaces ? replaces : self.nextId_++, replaces, summary, body, {}, {}};
        const char* text = nullptr;
        // Actions alternate identifier and label, so default, Open, done, Done records default and
        // done.
        for (int i = 0; g_variant_iter_next(actions, "&s", &text); ++i)
            if (i % 2 == 0)
                entry.actions.emplace_back(text);
        const char* key = nullptr;
        GVariant* value = nullptr;
        // g_variant_iter_next hands over a reference to each value, hence the unref at the end of
        // the loop. Hints of other types, such as image data, are left out.
        while (g_variant_iter_next(hints, "{&sv}", &key, &value)) {
            if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
                entry.hints[key] = g_variant_get_string(value, nullptr);
            else if (g_variant_is_of_type(value, G_VARIANT_TYPE_BYTE))
                entry.hints[key] = std::to_string(g_variant_get_byte(value));
            else if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
                entry.hints[key] = g_variant_get_boolean(value) ? "true" : "false";
            g_variant_unref(value);
        }
        g_variant_iter_free(actions);
        g_variant_iter_free(hints);
        const auto id = entry.id;
        self.posters_[id] = g_dbus_method_invocation_get_sender(invocation);
        self.notified_.push_back(std::move(entry));
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    } else if (name == "CloseNotification") {
        guint32 id = 0;
        g_variant_get(parameters, "(u)", &id);
        self.closed_.push_back(id);
        g_dbus_method_invocation_return_value(invocation, nullptr);
        // Sent after the method's reply. Reason 3 is the notification standard's code for a
        // CloseNotification call.
        self.emit(id, "NotificationClosed", g_variant_new("(uu)", id, 3u));
    } else {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                   method);
    }
}

void FakeNotificationDaemon::emit(std::uint32_t id, const char* signal, GVariant* parameters) {
    const auto poster = posters_.find(id);
    if (poster == posters_.end()) {
        // The parameters arrive floating and the emit call would have consumed them; sinking and
        // unreferencing frees them here.
        g_variant_unref(g_variant_ref_sink(parameters));
        return;
    }
    g_dbus_connection_emit_signal(connection_.get(), poster->second.c_str(), "/org/freedesktop/Notifications",
                                  "org.freedesktop.Notifications", signal, parameters, nullptr);
    // Writes the signal out before returning, so the test need not turn the loop just to send it.
    g_dbus_connection_flush_sync(connection_.get(), nullptr, nullptr);
}

void FakeNotificationDaemon::invoke(std::uint32_t id, const std::string& action, const std::string& token) {
    if (!token.empty())
        emit(id, "ActivationToken", g_variant_new("(us)", id, token.c_str()));
    emit(id, "ActionInvoked", g_variant_new("(us)", id, action.c_str()));
}

void FakeNotificationDaemon::reply(std::uint32_t id, const std::string& text) {
    emit(id, "NotificationReplied", g_variant_new("(us)", id, text.c_str()));
}

} // namespace pelloro
