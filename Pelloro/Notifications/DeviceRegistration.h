// Keeps this computer registered with the service as a notification device for exactly as long as
// the web view holds a signed-in session: it follows the session cookie (one look a second after the
// last change), registers when the session begins or changes, owns one live connection per
// registration, routes its notices to the notifier and, as page news, to the page, and keeps the
// model's `delivery` up to date. Waking from sleep and the network coming back reconnect at once.
//
//   auto device = std::make_unique<DeviceRegistration>(services);
//   device->onTellPage = ...;   // the page news of arriving and missed notices
//
// The session cookie is the first whose name ends in "session_token" and whose domain is the
// service's host or a parent domain of it on a "." boundary (the rule the web session sends cookies
// by), so a cookie of "badpelloro.example" never counts for "pelloro.example".
//
// After the service refused the session (401) nothing registers again, not on wake nor when the
// network returns, until the cookie changes.
//
// Threading: main thread.
#pragma once

#include "Pelloro/Model/AppModel.h"
#include "Pelloro/Notifications/LiveConnection.h"
#include "Pelloro/Notifications/MacDevice.h"
#include "Pelloro/Notifications/Notifier.h"
#include "Pelloro/Services/API.h"
#include "Pelloro/Services/Reporter.h"
#include "Platform/CookieStore.h"
#include "Platform/MainQueue.h"
#include "Platform/NetworkMonitor.h"
#include "Platform/SettingsStore.h"
#include "Platform/Subscription.h"
#include "Platform/WakeMonitor.h"
#include "Platform/WeakPtr.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelloro {

class DeviceRegistration final : public MacDevice {
public:
    struct Services {
        AppModel& model;
        Notifier& notifier;
        MainQueue& queue;
        CookieStore& cookies;
        API& api;
        SettingsStore& settings;
        Reporter& reporter;
        NetworkMonitor& network;
        WakeMonitor& wake;
        // Makes the live connection of one registration.
        std::function<std::unique_ptr<LiveConnection>(std::string deviceId)> makeConnection;
        // The service's base address and its host; the installation id the device is registered by.
        std::string base;
        std::string host;
        std::string install;
    };

    static constexpr Seconds settle{1};

    explicit DeviceRegistration(Services services);
    ~DeviceRegistration() override;

    std::optional<std::string> signedInCookie() const override { return signedInCookie_; }
    void setSignedInCookie(std::optional<std::string> cookie) override {
        signedInCookie_ = std::move(cookie);
    }
    void sessionMayHaveChanged() override;
    void turnBackOn() override;

    // The session cookie's value among `cookies` for the service's `host`, or none.
    static std::optional<std::string> sessionValue(const std::vector<Cookie>& cookies, std::string_view host);

    LiveConnection* live() const { return live_.get(); }
    std::int64_t failures() const { return failures_; }

private:
    void follow();
    void sessionIs(std::optional<std::string> value);
    void turnOn(Seconds after);
    void registerDevice();
    void registered(API::Result<DeviceAnswer> result);
    void start(const std::string& deviceId);
    void reconnectNow();
    void state(LiveConnection::State state);
    void gone(bool signedOut);

    Services services_;
    std::unique_ptr<LiveConnection> live_;
    std::optional<std::string> deviceId_;
    TimerHandle check_;
    TimerHandle turningOn_;
    API::Task registering_;
    std::int64_t failures_ = 0;
    // The service refused this session: nothing registers again until the cookie changes.
    bool refused_ = false;
    std::optional<std::string> signedInCookie_;
    Subscription cookiesChanged_;
    Subscription woke_;
    Subscription network_;

    WeakPtrFactory<DeviceRegistration> weak_{this}; // last
};

} // namespace pelloro
