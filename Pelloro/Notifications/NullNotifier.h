// The notifications while this desktop has none yet: each request is logged at debug level, a
// permission request finishes at once, and the device keeps only the session cookie it is told.
//
// Main thread only.
#pragma once

#include "Pelloro/Notifications/MacDevice.h"
#include "Pelloro/Notifications/Notifier.h"

namespace pelloro {

class NullNotifier final : public Notifier {
public:
    void requestPermission(std::function<void()> done) override;
    void refreshPermission(std::function<void()> done) override;
    void sendTest(std::optional<std::string> deviceId) override;
};

class NullMacDevice final : public MacDevice {
public:
    std::optional<std::string> signedInCookie() const override { return cookie_; }
    void setSignedInCookie(std::optional<std::string> cookie) override { cookie_ = std::move(cookie); }
    void sessionMayHaveChanged() override;

private:
    std::optional<std::string> cookie_;
};

} // namespace pelloro
