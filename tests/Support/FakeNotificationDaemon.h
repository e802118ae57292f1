// A notification server for desktop tests, on a private session bus: it owns
// org.freedesktop.Notifications, records every Notify and CloseNotification, can list or omit the
// "inline-reply" capability, and emits ActionInvoked or NotificationReplied when the test says so.
//
//   std::string why;
//   auto bus = PrivateBus::start(why);
//   auto daemon = FakeNotificationDaemon::start(*bus, {.inlineReply = true}, why);
//   ... daemon->notified().back().summary ...
//   daemon->invoke(id, "done");
#pragma once

#include "Support/PrivateBus.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pelloro {

class FakeNotificationDaemon {
public:
    struct Options {
        bool inlineReply = false;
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

    void invoke(std::uint32_t id, const std::string& action);
    void reply(std::uint32_t id, const std::string& text);

private:
    FakeNotificationDaemon() = default;
    static void call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
    void emit(const char* signal, GVariant* parameters);

    Options options_;
    Ref<GDBusConnection> connection_;
    NodeInfoPtr node_;
    ObjectRegistration object_;
    BusName name_;
    bool owned_ = false;
    std::uint32_t nextId_ = 1;
    std::vector<Notified> notified_;
    std::vector<std::uint32_t> closed_;
};

} // namespace pelloro
