/*
 * Gets one global shortcut from the desktop's shortcut portal over D-Bus and reports its fate and
 * its presses. registerShortcut only starts the work: createSession asks for a session, created
 * stores its handle, bind asks for the shortcut, and answered reads what was granted, each step
 * running from the answer to the one before. The outcome arrives later through onBound, and fail
 * is the shared exit for every step that goes wrong. `phase_` and `session_` decide which answers
 * and signals still count, while `muted_` silences presses without giving up the binding.
 */
#include "Platform/Linux/PortalHotKey.h"

#include "Platform/Linux/ActivationToken.h"
#include "Platform/Linux/BootClock.h"
#include "Platform/Linux/KeySymMap.h"
#include "Platform/Log.h"

#include <gdk/gdk.h>
#include <utility>

namespace pelloro {
namespace {

// A blocking question at launch must not hold the app up for long when the portal hangs.
constexpr int probeTimeoutMs = 3000;

HotKey::Failure refused(std::int32_t status, std::string message) {
    return {HotKey::Failure::Kind::refused, status, std::move(message)};
}

// The failure for an outcome that is not a success.
HotKey::Failure failureOf(const PortalRequest::Outcome& outcome, const char* step) {
    // The error is looked at first, so the response code is read only when there is none. Response
    // 1 is the user's refusal and gets its own status; another one, such as 2, becomes
    // desktopFailed with "(response 2)" in the text.
    if (outcome.error)
        return refused(HotKey::desktopFailed,
                       std::string("the shortcut portal failed to ") + step + ": " + *outcome.error);
    if (outcome.response == 1)
        return refused(HotKey::declined,
                       std::string("the user declined the shortcut portal's request to ") + step);
    return refused(HotKey::desktopFailed, std::string("the shortcut portal ended the request to ") + step +
                                              " (response " + std::to_string(outcome.response) + ")");
}

// The result is a floating reference, which the `@a{sv}` in the caller's g_variant_new takes over,
// so callers must not unref it.
GVariant* tokenOptions(const std::string& token, const std::string* sessionToken = nullptr) {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    if (sessionToken)
        g_variant_builder_add(&options, "{sv}", "session_handle_token",
                              g_variant_new_string(sessionToken->c_str()));
    return g_variant_builder_end(&options);
}

} // namespace

bool PortalHotKey::offered(GDBusConnection* connection, const std::string& appId) {
    if (!connection)
        return false;
    // Before any other call to the portal; a portal without the registry (or one that knows the app from
    // its sandbox) answers with an error that changes nothing.
    Error ignored;
    // The reply is kept only so that it is released. This call and the next each block for up to
    // 3000 ms, so a portal that never answers costs about 6 seconds.
    const auto registered = Ref<GVariant>::adopt(g_dbus_connection_call_sync(
        connection, PortalRequest::busName, PortalRequest::objectPath, "org.freedesktop.host.portal.Registry",
        "Register",
        g_variant_new("(s@a{sv})", appId.c_str(), g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
        nullptr, G_DBUS_CALL_FLAGS_NONE, probeTimeoutMs, nullptr, ignored.out()));
    Error error;
    // Reading the property is the test itself: any version will do, and an error means the
    // interface can't be reached.
    const auto version = Ref<GVariant>::adopt(g_dbus_connection_call_sync(
        connection, PortalRequest::busName, PortalRequest::objectPath, "org.freedesktop.DBus.Properties",
        "Get", g_variant_new("(ss)", interface, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        probeTimeoutMs, nullptr, error.out()));
    if (!version) {
        Log::app.info(std::string("no global shortcuts portal: ") + error.message());
        return false;
    }
    return true;
}

// Writes the shortcut as modifier words joined by "+" and then the key's GDK name: control and
// shift with the keysym for a lowercase a give "CTRL+SHIFT+a". It is empty when the key code has
// no keysym or the keysym has no name.
std::optional<std::string> PortalHotKey::preferredTrigger(const Shortcut& shortcut) {
    const auto keySym = KeySymMap::keySym(shortcut.keyCode);
    const gchar* name = keySym ? gdk_keyval_name(*keySym) : nullptr;
    if (!name)
        return std::nullopt;
    using Modifiers = Shortcut::Modifiers;
    std::string trigger;
    // The order of this list fixes the order of the words, whatever order the modifiers were set
    // in.
    for (const auto& [modifier, word] :
         {std::pair{Modifiers::control, "CTRL"}, std::pair{Modifiers::option, "ALT"},
          std::pair{Modifiers::shift, "SHIFT"}, std::pair{Modifiers::command, "LOGO"}})
        if (shortcut.modifiers.contains(modifier))
            trigger += std::string(word) + "+";
    return trigger + name;
}

PortalHotKey::PortalHotKey(Ref<GDBusConnection> connection, std::string description)
    : connection_(std::move(connection)), description_(std::move(description)) {
    // Both carry the session they are for; any other session's are someone else's.
    activated_ = subscribe(
        connection_.get(), PortalRequest::busName, interface, "Activated", PortalRequest::objectPath,
        weakly(weak_.get(), [](PortalHotKey& self, GVariant* parameters) { self.activated(parameters); }));
    changed_ = subscribe(
        connection_.get(), PortalRequest::busName, interface, "ShortcutsChanged", PortalRequest::objectPath,
        weakly(weak_.get(), [](PortalHotKey& self, GVariant* parameters) { self.changed(parameters); }));
}

PortalHotKey::~PortalHotKey() {
    closeSession();
}

// An empty result means that the request is under way or already stands, not that the shortcut is
// bound. A key without a trigger name is refused before any state changes, so an earlier binding
// stays in force.
std::optional<HotKey::Failure> PortalHotKey::registerShortcut(const Shortcut& shortcut) {
    const auto trigger = preferredTrigger(shortcut);
    if (!trigger)
        return refused(unknownKey, "no keysym for key code " + std::to_string(shortcut.keyCode));
    // Cleared before the early return below: registering the same shortcut again after unregister
    // just lets presses through, with no new session and no second question to the user.
    muted_ = false;
    // Asked or bound already: the answer stands, or is on its way.
    if (asked_ == shortcut &&
        (phase_ == Phase::creating || phase_ == Phase::binding || phase_ == Phase::bound))
        return std::nullopt;
    // Set before the session is created, because bind reads it once the session is open.
    asked_ = shortcut;
    closeSession();
    createSession();
    return std::nullopt;
}

// The session and its binding stay with the portal; activated drops the presses until
// registerShortcut clears the flag.
void PortalHotKey::unregister() {
    muted_ = true;
}

// Also answers while the portal is still being asked, so a value here is the shortcut wanted, not
// yet proof of a binding.
std::optional<Shortcut> PortalHotKey::current() const {
    if (muted_ || phase_ == Phase::none || phase_ == Phase::failed)
        return std::nullopt;
    return asked_;
}

void PortalHotKey::createSession() {
    phase_ = Phase::creating;
    // Two names are needed: this one is for the request and its answer, the other for the session
    // that outlives it.
    const std::string token = PortalRequest::newToken();
    const std::string sessionToken = PortalRequest::newToken();
    request_ = PortalRequest::call(connection_.get(), interface, "CreateSession",
                                   g_variant_new("(@a{sv})", tokenOptions(token, &sessionToken)), token,
                                   [this](PortalRequest::Outcome outcome) { created(outcome); });
}

void PortalHotKey::created(const PortalRequest::Outcome& outcome) {
    if (!outcome.succeeded()) {
        const auto failure = failureOf(outcome, "open a session");
        fail(failure.status, failure.message);
        return;
    }
    // A text by the portal's own admission, an object path in some: either is read.
    GVariant* handle = g_variant_lookup_value(outcome.results.get(), "session_handle", nullptr);
    // The lookup returns a reference of our own, or null when the key is missing, and adopt
    // accepts both.
    const auto owned = Ref<GVariant>::adopt(handle);
    if (!handle || !(g_variant_is_of_type(handle, G_VARIANT_TYPE_STRING) ||
                     g_variant_is_of_type(handle, G_VARIANT_TYPE_OBJECT_PATH))) {
        fail(desktopFailed, "the shortcut portal opened a session without naming it");
        return;
    }
    // Reads both accepted types. The text belongs to the variant, so it is copied into `session_`
    // before `owned` lets go.
    session_ = g_variant_get_string(handle, nullptr);
    bind();
}

// Needs `session_` and `asked_` set. Each builder's end returns a floating value that the
// enclosing `@` format takes over, so nothing is released here.
void PortalHotKey::bind() {
    phase_ = Phase::binding;
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&properties, "{sv}", "description", g_variant_new_string(description_.c_str()));
    g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                          g_variant_new_string(preferredTrigger(*asked_).value_or("").c_str()));
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    g_variant_builder_add(&shortcuts, "(s@a{sv})", shortcutId, g_variant_builder_end(&properties));
    const std::string token = PortalRequest::newToken();
    request_ = PortalRequest::call(connection_.get(), interface, "BindShortcuts",
                                   g_variant_new("(o@a(sa{sv})s@a{sv})", session_.c_str(),
                                                 g_variant_builder_end(&shortcuts), "", tokenOptions(token)),
                                   token, [this](PortalRequest::Outcome outcome) { answered(outcome); });
}

void PortalHotKey::answered(const PortalRequest::Outcome& outcome) {
    if (!outcome.succeeded()) {
        const auto failure = failureOf(outcome, "bind the shortcut");
        fail(failure.status, failure.message);
        return;
    }
    // Null when the entry is missing or has another type; both are then treated as a shortcut that
    // was not bound.
    const auto shortcuts = Ref<GVariant>::adopt(
        g_variant_lookup_value(outcome.results.get(), "shortcuts", G_VARIANT_TYPE("a(sa{sv})")));
    const auto trigger = shortcuts ? ourTrigger(shortcuts.get()) : std::nullopt;
    if (!trigger) {
        fail(notBound, "the shortcut portal bound other shortcuts but not ours");
        return;
    }
    // Set before onBound runs, so a callback that asks current() or registers again sees the
    // finished state. The callback is called through a local copy, which stays valid even if it
    // replaces onBound.
    phase_ = Phase::bound;
    request_.reset();
    if (auto bound = onBound)
        bound({trigger->empty() ? std::nullopt : trigger, std::nullopt});
}

// Tells two cases apart: no value when our id is not in the list, and an empty text when it is
// there without a description. Callers treat the first as a failure and the second as bound with
// no trigger to show.
std::optional<std::string> PortalHotKey::ourTrigger(GVariant* shortcuts) {
    GVariantIter iter;
    g_variant_iter_init(&iter, shortcuts);
    const char* id = nullptr;
    GVariant* properties = nullptr;
    std::optional<std::string> found;
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
        // Each step of the iterator hands over a reference to the properties, so it is owned
        // before the `continue` can skip the entry. The id is only borrowed.
        const auto owned = Ref<GVariant>::adopt(properties);
        if (found || std::string_view(id) != shortcutId)
            continue;
        const char* text = nullptr;
        found = g_variant_lookup(properties, "trigger_description", "&s", &text) ? text : "";
    }
    return found;
}

void PortalHotKey::activated(GVariant* parameters) {
    // g_variant_get requires a format that matches the value, so a signal of another shape is
    // dropped before it is unpacked.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})")))
        return;
    const char* session = nullptr;
    const char* id = nullptr;
    guint64 timestamp = 0;
    GVariant* options = nullptr;
    g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, &timestamp, &options);
    const auto owned = Ref<GVariant>::adopt(options);
    // Presses count only for our id in the current session, once bound and not muted. One still
    // arriving from a closed session fails the comparison.
    if (phase_ != Phase::bound || muted_ || session_ != session || std::string_view(id) != shortcutId)
        return;
    const char* token = nullptr;
    // Offered before onPress, so the token is already in place when the handler runs; a press that
    // brings none offers an empty text.
    ActivationToken::offer(g_variant_lookup(options, "activation_token", "&s", &token) ? token : "");
    // The portal's timestamp has no known base: the window takes the X server's time when it is shown.
    if (auto pressed = onPress)
        pressed({bootClockNow(), 0});
}

void PortalHotKey::changed(GVariant* parameters) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oa(sa{sv}))")))
        return;
    const char* session = nullptr;
    GVariant* shortcuts = nullptr;
    g_variant_get(parameters, "(&o@a(sa{sv}))", &session, &shortcuts);
    const auto owned = Ref<GVariant>::adopt(shortcuts);
    // While a binding is under way its own answer says what holds.
    if (phase_ != Phase::bound || session_ != session)
        return;
    // The list is taken as the whole new state: our id missing from it means the binding is gone,
    // while a new description is passed on through onBound.
    const auto trigger = ourTrigger(shortcuts);
    if (!trigger) {
        fail(notBound, "the desktop took the shortcut away");
        return;
    }
    if (auto bound = onBound)
        bound({trigger->empty() ? std::nullopt : trigger, std::nullopt});
}

// The failed phase lets the same shortcut be asked for again, since registerShortcut returns early
// only for the other active phases. An open session is left alone here; the next registration or
// the destructor closes it. The message is logged before it is moved into the failure.
void PortalHotKey::fail(std::int32_t status, std::string message) {
    phase_ = Phase::failed;
    request_.reset();
    Log::app.notice(message);
    if (auto bound = onBound)
        bound({std::nullopt, refused(status, std::move(message))});
}

// The pending request goes first, so that its answer isn't taken for the next session's. Close is
// sent without a callback and its result is ignored, which lets the destructor use this without
// waiting.
void PortalHotKey::closeSession() {
    request_.reset();
    if (!session_.empty())
        g_dbus_connection_call(connection_.get(), PortalRequest::busName, session_.c_str(),
                               "org.freedesktop.portal.Session", "Close", nullptr, nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    session_.clear();
    phase_ = Phase::none;
}

} // namespace pelloro
