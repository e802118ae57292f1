// One call of a desktop portal's request pattern: the method answers at once with the path of a
// Request object, and the outcome comes later as that object's Response signal.
//
//   request_ = PortalRequest::call(bus, "org.freedesktop.portal.GlobalShortcuts", "CreateSession",
//                                  g_variant_new("(a{sv})", &options), token,
//                                  [this](PortalRequest::Outcome outcome) { created(outcome); });
//
// The Response may come before the method's own reply, so the request listens on the path the portal
// will use for `token` (the caller's unique name and the token) before it calls, and also on the path
// the reply names when an older portal picked another. Only the portal's own bus name is listened to.
// Dropping the request drops its outcome: `done` never runs after the request is gone. `done` runs at
// most once and may drop the request itself.
//
// Threading: main thread only; the outcome comes on the default main context.
#pragma once

#include "Platform/Linux/Ownership.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pelloro {

class PortalRequest {
public:
    static constexpr const char* busName = "org.freedesktop.portal.Desktop";
    static constexpr const char* objectPath = "/org/freedesktop/portal/desktop";

    // The portal's answer: `response` 0 is success, 1 the user cancelled, 2 it ended otherwise; `error`
    // is set (and `response` 2) when the method itself failed.
    struct Outcome {
        std::uint32_t response = 2;
        Ref<GVariant> results; // a{sv}; empty on an error
        std::optional<std::string> error;

        bool succeeded() const { return response == 0 && !error; }
    };
    using Done = std::function<void(Outcome outcome)>;

    // Calls `method` of `interface` on the portal with `parameters` (a floating tuple, whose options
    // carry `token` as "handle_token").
    static std::unique_ptr<PortalRequest> call(GDBusConnection* connection, const char* interface,
                                               const char* method, GVariant* parameters,
                                               const std::string& token, Done done);

    // A fresh token, a valid object path element unique within this process.
    static std::string newToken();
    // The object path the portal gives an object of `kind` ("request", "session") made for `token` by
    // the caller on `connection`.
    static std::string pathFor(GDBusConnection* connection, const char* kind, const std::string& token);

    PortalRequest(const PortalRequest&) = delete;
    PortalRequest& operator=(const PortalRequest&) = delete;
    ~PortalRequest();

private:
    PortalRequest(GDBusConnection* connection, Done done);
    void listen(const std::string& path, SignalSubscription& subscription);
    void finish(Outcome outcome);

    Ref<GDBusConnection> connection_;
    Done done_;
    std::string expected_;
    SignalSubscription response_;
    SignalSubscription elsewhere_;
    Ref<GCancellable> cancel_;
    WeakPtrFactory<PortalRequest> weak_{this};
};

} // namespace pelloro
