// The desktop's notification server (org.freedesktop.Notifications): posting, replacing and closing
// notifications, and hearing what the user did with them.
//
// A server may be missing (no desktop, a headless session): `information` then answers none and a
// `notify` fails. Actions are pairs of an identifier and a label; "default" is a click on the
// notification itself. Where the server lists the capability "inline-reply", an action named
// "inline-reply" becomes a text field whose text arrives through `onReplied`.
//
//   server.notify(notification, weakly(weak_.get(), [](Notifier& self, NotificationServer::Posted posted) {
//       ... posted.id ...
//   }));
//   server.onAction = bindWeak(weak_.get(), &Notifier::actionInvoked); // the server outlives its users
//
// Only the current owner of the server's name is listened to: a signal another client sends in its
// name never reaches these callbacks. Like real servers, the owner sends its signals only to the
// connection that posted the notification: a notification of an earlier run of the app never
// answers this one.
//
// An id belongs to the owner that issued it: a restarted server, or the server of a new login,
// numbers its notifications from 1 again, so a stored id is used only while `owner()` is the one it
// was posted under. `onOwnerChanged` tells when the owner changed; what it can do may have changed
// with it.
//
// Threading: main thread; answers and callbacks arrive there on a later turn. The real server is
// Platform/Linux/DBusNotificationServer.h; tests use tests/Fakes/FakeNotificationServer.h.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace pelloro {

struct DesktopNotification {
    enum class Urgency : std::uint8_t { low = 0, normal = 1, critical = 2 };

    std::string summary;
    // In the server's small body markup where it offers "body-markup" (the caller escapes what must not
    // be read as markup), else plain text.
    std::string body;
    // Identifier and label, in order.
    std::vector<std::pair<std::string, std::string>> actions{};
    // A picture file; none: no picture.
    std::optional<std::string> imagePath{};
    std::optional<std::string> desktopEntry{};
    std::optional<std::string> category{};
    // None: the server's own sound choice; `silent` asks for none at all.
    std::optional<std::string> soundName{};
    bool silent = false;
    Urgency urgency = Urgency::normal;
    // The text field's placeholder and button of an inline reply.
    std::optional<std::string> replyPlaceholder{};
    std::optional<std::string> replyButton{};
    // The id of a notification this one replaces; 0 for a new one.
    std::uint32_t replaces = 0;
};

class NotificationServer {
public:
    struct Information {
        std::string name;
        std::string vendor;
        std::string version;
    };

    // The server's id of a posted notification, or why it was not posted.
    using Posted = std::variant<std::uint32_t, std::string>;

    virtual ~NotificationServer() = default;

    // Who serves notifications now, as a text no later owner repeats (another run of the server or
    // another login gets another); empty while none does.
    virtual std::string owner() const = 0;

    // The running server, or none when no server answers.
    virtual void information(std::function<void(std::optional<Information>)> done) = 0;
    // What the server can do ("actions", "body-markup", "inline-reply", "sound", ...); empty without a
    // server.
    virtual void capabilities(std::function<void(std::vector<std::string>)> done) = 0;
    virtual void notify(DesktopNotification notification, std::function<void(Posted)> done) = 0;
    // Closes one notification; an id the server no longer shows is ignored.
    virtual void close(std::uint32_t id) = 0;
    // Sends what was asked so far before it returns: for the last closes at quit.
    virtual void flush() {}

    std::function<void(std::uint32_t id, std::string action)> onAction = [](std::uint32_t, std::string) {};
    std::function<void(std::uint32_t id, std::string text)> onReplied = [](std::uint32_t, std::string) {};
    // The notification is gone from the screen: expired, dismissed, closed, or replaced by the server.
    std::function<void(std::uint32_t id)> onClosed = [](std::uint32_t) {};
    // Comes just before the `onAction` it belongs to: the desktop's token (an X startup id, or a
    // Wayland activation token) that lets the window the action opens take the focus.
    std::function<void(std::uint32_t id, std::string token)> onActivationToken = [](std::uint32_t,
                                                                                    std::string) {};
    // The server's owner changed (a server started, restarted or went away).
    std::function<void()> onOwnerChanged = [] {};
};

} // namespace pelloro
