// `NotificationServer` over D-Bus: org.freedesktop.Notifications on the session bus, called with
// GDBus. Signals (ActionInvoked, ActivationToken, NotificationReplied, NotificationClosed) are taken
// only from the name's current owner, watched by its unique name, so another client cannot act for the
// user by sending them in the server's name. The owner is named by the bus's GUID and the unique name:
// a new bus of a new login hands out the same unique names again.
//
// Texts go over the bus as valid UTF-8 without control characters: a NUL would end the text there, and
// the server would show nothing of the rest.
//
//   auto server = DBusNotificationServer::onSessionBus();
//
// Threading: main thread, whose GLib default main context runs the bus connection.
#pragma once

#include "Platform/Linux/Ownership.h"
#include "Platform/NotificationServer.h"

#include <string>

namespace pelloro {

class DBusNotificationServer final : public NotificationServer {
public:
    static constexpr const char* name = "org.freedesktop.Notifications";
    static constexpr const char* path = "/org/freedesktop/Notifications";

    // On `bus`; with none, every call answers as if no server ran.
    explicit DBusNotificationServer(Ref<GDBusConnection> bus);
    static std::unique_ptr<DBusNotificationServer> onSessionBus();
    ~DBusNotificationServer() override;

    void information(std::function<void(std::optional<Information>)> done) override;
    void capabilities(std::function<void(std::vector<std::string>)> done) override;
    void notify(DesktopNotification notification, std::function<void(Posted)> done) override;
    void close(std::uint32_t id) override;
    void flush() override;

    // The name's owner as last seen; empty while nobody owns it.
    std::string owner() const override { return owner_; }

    // `text` as it may go over the bus: invalid UTF-8 becomes U+FFFD; NULs and the other control
    // characters go, but for line breaks where `lines` allows them (else, like a tab, a space).
    static std::string busText(std::string_view text, bool lines);

    // The Notify call's parameters (susssasa{sv}i) for `notification`.
    static GVariant* parameters(const DesktopNotification& notification);

private:
    void call(const char* method, GVariant* parameters, const GVariantType* reply,
              std::function<void(Ref<GVariant> reply, std::string error)> done);
    void signalled(const char* sender, const char* member, GVariant* parameters);
    void ownerIs(const char* unique);

    Ref<GDBusConnection> bus_;
    Ref<GCancellable> cancellable_ = Ref<GCancellable>::adopt(g_cancellable_new());
    std::string owner_;
    std::string ownerUnique_;
    NameWatch watch_;
    SignalSubscription signals_;

    WeakPtrFactory<DBusNotificationServer> weak_{this}; // last
};

} // namespace pelloro
