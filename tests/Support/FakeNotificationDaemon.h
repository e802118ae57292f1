// A notification server for desktop tests, on a private session bus: it owns
// org.freedesktop.Notifications, records every Notify and CloseNotification, answers GetCapabilities
// with the set it is given (a real server's: see FakeNotificationServer), and emits ActivationToken,
// ActionInvoked or NotificationReplied when the test says so. As real servers do, it sends each signal
// about a notification only to the connection that posted it.
//
//   std::string why;
//   auto bus = PrivateBus::start(why);
//   auto daemon = FakeNotificationDaemon::start(*bus, {.capabilities = FakeNotificationServer::kdePlasma()},
//                                                why);
//   ... daemon->notified().back().summary ...
//   daemon->invoke(id, "done");
#pragma once

#include "Support/PrivateBus.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pelloro {

class FakeNotificationDaemon {
public:
    struct Options {
        std::vector<std::string> capabilities;
    };
    struct Notified {
        std::uint32_t id;
        std::uint32_t replaces;
        std::string summary;
        std::string body;
        std::vector<std::string> actions;         // identifiers only
        std::map<std::string, std::string> hints; // text and byte hints, as text
    };

    // Owns the name on `bus` and waits until it is owned; none, with the reason, when it cannot.
    static std::unique_ptr<FakeNotificationDaemon> start(const PrivateBus& bus, Options options,
                                                         std::string& why);
    ~FakeNotificationDaemon();

    const std::vector<Notified>& notified() const { return notified_; }
    const std::vector<std::uint32_t>& closed() const { return closed_; }
    // What was notified since the last take, forgotten here: for long runs that must not grow.
    std::vector<Notified> take() { return std::exchange(notified_, {}); }

    // With a token, ActivationToken goes first, as servers send it.
    void invoke(std::uint32_t id, const std::string& action, const std::string& token = {});
    void reply(std::uint32_t id, const std::string& text);

private:
    FakeNotificationDaemon() = default;
    static void call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
    // To the connection that posted `id`; nowhere for an id never posted.
    void emit(std::uint32_t id, const char* signal, GVariant* parameters);

    Options options_;
    Ref<GDBusConnection> connection_;
    NodeInfoPtr node_;
    ObjectRegistration object_;
    BusName name_;
    bool owned_ = false;
    std::uint32_t nextId_ = 1;
    std::vector<Notified> notified_;
    std::vector<std::uint32_t> closed_;
    std::map<std::uint32_t, std::string> posters_;
};

} // namespace pelloro
