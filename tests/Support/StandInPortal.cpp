/*
 * Plays the desktop portal's GlobalShortcuts service on a private bus, so client code can be
 * tested without a desktop. start connects, registers the objects and claims the portal's name;
 * from then on call receives the clients' method calls, records them for the test and answers as
 * options_ says. A request is answered in two steps, first a request path as the method's reply,
 * then a Response signal on that path. activate, deactivate and changeTrigger send the signals a
 * user's action would cause. Calls are handled on the main context, so the test has to keep it
 * turning.
 */
#include "Support/StandInPortal.h"

#include "Support/MainLoop.h"

#include <algorithm>

namespace pelloro {
namespace {

constexpr const char* desktopPath = "/org/freedesktop/portal/desktop";
constexpr const char* shortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";

// GDBus checks incoming calls against this XML before they reach call, which can therefore unpack
// its parameters without testing their types.
constexpr const char* introspection = R"xml(<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <signal name="Activated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/></signal>
    <signal name="Deactivated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/></signal>
    <signal name="ShortcutsChanged"><arg type="o"/><arg type="a(sa{sv})"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.host.portal.Registry">
    <method name="Register"><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/></method>
  </interface>
  <interface name="org.freedesktop.portal.Session">
    <method name="Close"/>
  </interface>
</node>)xml";

// The portal's path element for a caller: its unique name without the colon, dots as underscores.
std::string senderElement(std::string sender) {
    // ":1.42" becomes "1_42".
    if (!sender.empty() && sender.front() == ':')
        sender.erase(0, 1);
    std::replace(sender.begin(), sender.end(), '.', '_');
    return sender;
}

std::string requestPath(const std::string& sender, const std::string& token) {
    // Clients can work out this path before they call: sender ":1.42" with token "t1" gives
    // /org/freedesktop/portal/desktop/request/1_42/t1.
    return std::string(desktopPath) + "/request/" + senderElement(sender) + "/" + token;
}

std::string option(GVariant* options, const char* key) {
    // "&s" borrows the text from options, and the return copies it, so the caller may release
    // options afterwards. A missing key and a value that is not a string both give an empty
    // string.
    const char* value = nullptr;
    return g_variant_lookup(options, key, "&s", &value) ? value : "";
}

// Returns a floating a(sa{sv}) that the message it is put into takes over. A shortcut with an
// empty trigger is listed without trigger_description.
GVariant* shortcutList(const std::vector<std::pair<std::string, std::string>>& shortcuts) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
    for (const auto& [id, trigger] : shortcuts) {
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
        if (!trigger.empty())
            g_variant_builder_add(&properties, "{sv}", "trigger_description",
                                  g_variant_new_string(trigger.c_str()));
        g_variant_builder_add(&list, "(s@a{sv})", id.c_str(), g_variant_builder_end(&properties));
    }
    return g_variant_builder_end(&list);
}

GVariant* noOptions() {
    // An empty array has no element to take its type from, so the type is given.
    return g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0);
}

} // namespace

std::unique_ptr<StandInPortal> StandInPortal::start(const PrivateBus& bus, Options options,
                                                    std::string& why) {
    // GDBus and the name callback get this object's raw address, so it is made on the heap and
    // stays put when the pointer is returned.
    std::unique_ptr<StandInPortal> portal(new StandInPortal());
    portal->options_ = std::move(options);
    portal->connection_ = bus.connect();
    if (!portal->connection_) {
        why = "no connection to the private bus";
        return nullptr;
    }
    Error error;
    portal->node_.reset(g_dbus_node_info_new_for_xml(introspection, error.out()));
    static const GDBusInterfaceVTable vtable{&StandInPortal::call, &StandInPortal::property, nullptr, {}};
    // The interface descriptions found here belong to node_ and are not freed on their own.
    GDBusInterfaceInfo* shortcuts =
        g_dbus_node_info_lookup_interface(portal->node_.get(), shortcutsInterface);
    GDBusInterfaceInfo* registry =
        g_dbus_node_info_lookup_interface(portal->node_.get(), "org.freedesktop.host.portal.Registry");
    // With globalShortcuts off, the portal's name and Registry are still there but the shortcuts
    // interface is not, as on a desktop whose portal lacks it.
    if (portal->options_.globalShortcuts)
        portal->objects_.push_back(
            registerObject(portal->connection_.get(), desktopPath, shortcuts, &vtable, portal.get(), error));
    portal->objects_.push_back(
        registerObject(portal->connection_.get(), desktopPath, registry, &vtable, portal.get(), error));
    if (!portal->objects_.back()) {
        why = std::string("cannot serve the portal object: ") + error.message();
        return nullptr;
    }
    auto* self = portal.get();
    // The name is claimed after the objects are registered, so a client that waits for the name
    // finds them in place.
    portal->name_ =
        ownName(portal->connection_.get(), "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
                [self](GDBusConnection*, const char*) { self->owned_ = true; }, {});
    if (!runUntil([self] { return self->owned_; })) {
        why = "the portal's name was not owned in time";
        return nullptr;
    }
    return portal;
}

StandInPortal::~StandInPortal() = default;

GVariant* StandInPortal::property(GDBusConnection*, const char*, const char*, const char*, const char* name,
                                  GError**, gpointer) {
    // version is the one property the XML declares, so GDBus asks for no other.
    return std::string_view(name) == "version" ? g_variant_new_uint32(2) : nullptr;
}

void StandInPortal::call(GDBusConnection*, const char* sender, const char* path, const char*,
                         const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                         gpointer data) {
    // Serves the portal object and each session object alike, choosing by method name alone; path
    // matters only to Close. Each branch answers the invocation exactly once, since answering
    // gives it up.
    auto& self = *static_cast<StandInPortal*>(data);
    const std::string name = method;
    if (name == "Register") {
        const char* app = nullptr;
        g_variant_get(parameters, "(&s@a{sv})", &app, nullptr);
        self.registered_.emplace_back(app);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (name == "CreateSession") {
        // This child is a reference of its own, released once both tokens have been copied out.
        GVariant* options = g_variant_get_child_value(parameters, 0);
        const auto token = option(options, "handle_token");
        const std::string session = std::string(desktopPath) + "/session/" + senderElement(sender) + "/" +
                                    option(options, "session_handle_token");
        g_variant_unref(options);
        // sessions_ and owners_ run in parallel, one entry each per CreateSession; ownerOf relies
        // on equal indexes.
        self.sessions_.push_back(session);
        self.owners_.emplace_back(sender);
        static const GDBusInterfaceVTable sessionTable{&StandInPortal::call, nullptr, nullptr, {}};
        Error error;
        // Gives the session an object at its own path, so that the client can call Close on it.
        self.objects_.push_back(registerObject(
            self.connection_.get(), session.c_str(),
            g_dbus_node_info_lookup_interface(self.node_.get(), "org.freedesktop.portal.Session"),
            &sessionTable, &self, error));
        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        // A text, as the real portal has it.
        g_variant_builder_add(&results, "{sv}", "session_handle", g_variant_new_string(session.c_str()));
        // The reply goes out before the Response signal; on one connection the order holds, so the
        // client knows the request path when the outcome arrives.
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(o)", requestPath(sender, token).c_str()));
        self.respond(sender, token, 0, g_variant_builder_end(&results));
    } else if (name == "BindShortcuts") {
        const char* session = nullptr;
        GVariantIter* shortcuts = nullptr;
        const char* parent = nullptr;
        GVariant* options = nullptr;
        // session and parent are borrowed from parameters, while shortcuts and options are owned
        // here and released below.
        g_variant_get(parameters, "(&oa(sa{sv})&s@a{sv})", &session, &shortcuts, &parent, &options);
        const auto token = option(options, "handle_token");
        g_variant_unref(options);
        std::vector<std::pair<std::string, std::string>> bound;
        const char* id = nullptr;
        GVariant* properties = nullptr;
        while (g_variant_iter_next(shortcuts, "(&s@a{sv})", &id, &properties)) {
            // Recorded whatever options_.bind says, so a test also sees the shortcuts of a request
            // that is then declined.
            self.binds_.push_back(
                {session, id, option(properties, "description"), option(properties, "preferred_trigger")});
            g_variant_unref(properties);
        }
        g_variant_iter_free(shortcuts);
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(o)", requestPath(sender, token).c_str()));
        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        // The response code tells the client how the request went: 0 is success, 1 is cancelled by
        // the user, 2 is ended some other way.
        switch (self.options_.bind) {
        case Bind::asked:
            // Lists what the session has bound so far, not just this request: binding "a" and
            // later "b" in one session makes the second response name both.
            for (const auto& made : self.binds_)
                if (made.session == session)
                    bound.emplace_back(made.id, self.options_.trigger);
            g_variant_builder_add(&results, "{sv}", "shortcuts", shortcutList(bound));
            self.respond(sender, token, 0, g_variant_builder_end(&results));
            break;
        case Bind::others:
            // A success whose list lacks the shortcuts asked for, so a client that looks only at
            // the code would be misled.
            g_variant_builder_add(&results, "{sv}", "shortcuts", shortcutList({{"someone-elses", "Alt+F1"}}));
            self.respond(sender, token, 0, g_variant_builder_end(&results));
            break;
        case Bind::declined:
            self.respond(sender, token, 1, g_variant_builder_end(&results));
            break;
        case Bind::ended:
            self.respond(sender, token, 2, g_variant_builder_end(&results));
            break;
        }
    } else if (name == "Close") {
        // Only noted: the session stays in sessions_ and its object stays registered, so signals
        // can still be sent for it after Close.
        self.closed_.emplace_back(path);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {
        // GDBus itself turns away methods the XML does not declare, so this answers declared ones
        // without a branch above, such as ListShortcuts.
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                   method);
    }
}

void StandInPortal::respond(const std::string& sender, const std::string& token, std::uint32_t response,
                            GVariant* results) {
    // No Request object is registered; the signal merely carries its path. The message takes over
    // the floating results.
    emitTo(sender, requestPath(sender, token).c_str(), "org.freedesktop.portal.Request", "Response",
           g_variant_new("(u@a{sv})", response, results));
}

void StandInPortal::emitTo(const std::string& destination, const char* path, const char* interface,
                           const char* signal, GVariant* parameters) {
    g_dbus_connection_emit_signal(connection_.get(), destination.c_str(), path, interface, signal, parameters,
                                  nullptr);
    // The signal has left this process when emitTo returns, without the main context having to
    // turn.
    g_dbus_connection_flush_sync(connection_.get(), nullptr, nullptr);
}

std::string StandInPortal::ownerOf(const std::string& session) const {
    // A session this portal never made falls to the newest owner, so a test can send that client a
    // signal for a session that is not its own.
    for (std::size_t i = 0; i < sessions_.size(); ++i)
        if (sessions_[i] == session)
            return owners_[i];
    return owners_.empty() ? std::string() : owners_.back();
}

void StandInPortal::activate(const std::string& id, const std::string& token,
                             const std::optional<std::string>& session) {
    // Without a session given, the newest one is meant, even if it was closed.
    const std::string target = session.value_or(sessions_.empty() ? std::string("/") : sessions_.back());
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    if (!token.empty())
        g_variant_builder_add(&options, "{sv}", "activation_token", g_variant_new_string(token.c_str()));
    // The timestamps are fixed, 1000 here and 1100 in deactivate, so a release is later than its
    // press.
    emitTo(ownerOf(target), desktopPath, shortcutsInterface, "Activated",
           g_variant_new("(ost@a{sv})", target.c_str(), id.c_str(), guint64{1000},
                         g_variant_builder_end(&options)));
}

void StandInPortal::deactivate(const std::string& id) {
    const std::string target = sessions_.empty() ? std::string("/") : sessions_.back();
    emitTo(ownerOf(target), desktopPath, shortcutsInterface, "Deactivated",
           g_variant_new("(ost@a{sv})", target.c_str(), id.c_str(), guint64{1100}, noOptions()));
}

void StandInPortal::changeTrigger(const std::string& id, const std::string& trigger) {
    const std::string target = sessions_.empty() ? std::string("/") : sessions_.back();
    // Names only the changed shortcut. options_.trigger stays as it was, so a later BindShortcuts
    // still answers with the old trigger.
    emitTo(ownerOf(target), desktopPath, shortcutsInterface, "ShortcutsChanged",
           g_variant_new("(o@a(sa{sv}))", target.c_str(), shortcutList({{id, trigger}})));
}

} // namespace pelloro
