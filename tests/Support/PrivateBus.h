// A message bus of the test's own (a dbus-daemon), so tests running side by side in other processes
// never meet each other's names, and nothing the desktop would start on demand (portals, accessibility)
// answers for a desktop that is not there.
//
//   std::string why;
//   auto bus = PrivateBus::start(why);
//   if (!bus) GTEST_SKIP() << why;
//   auto connection = bus->connect();
#pragma once

#include "Platform/Linux/Ownership.h"

#include <memory>
#include <string>

namespace pelloro {

class PrivateBus {
public:
    // Starts dbus-daemon and waits for its address; none, with the reason in `why`, when it cannot.
    static std::unique_ptr<PrivateBus> start(std::string& why);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return address_; }

    // A connection of the test's own on this bus; empty when none could be made.
    Ref<GDBusConnection> connect() const;

private:
    PrivateBus(Ref<GSubprocess> daemon, std::string address)
        : daemon_(std::move(daemon)), address_(std::move(address)) {}

    Ref<GSubprocess> daemon_;
    std::string address_;
};

// Calls `method` and waits for the answer, turning the default main context meanwhile so that a
// service on it can answer; the reply, or empty with the D-Bus error name (or what went wrong) in
// `error`.
Ref<GVariant> callAndWait(GDBusConnection* connection, const std::string& destination, const char* path,
                          const char* interface, const char* method, GVariant* parameters,
                          std::string* error = nullptr);

} // namespace pelloro
