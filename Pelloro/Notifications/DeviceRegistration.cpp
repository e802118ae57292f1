/*
 * Keeps the app registered as a device for the session found in the cookies, and holds the live
 * connection that brings its notices. A cookie change leads, after a short wait, to a look at the
 * session value; a new value drops the old session's work and registers again, and the id in the
 * answer opens the connection. Notices go to the notifier first and then to the page. The outcome
 * of each step is written to the model's delivery, while refused_ and failures_ decide whether
 * waking or coming online may try again.
 */
#include "Pelloro/Notifications/DeviceRegistration.h"

#include "Pelloro/Model/SettingsKeys.h"
#include "Pelloro/Services/WebSession.h"
#include "PelloroCore/PageNews.h"
#include "PelloroCore/Retry.h"

namespace pelloro {

DeviceRegistration::DeviceRegistration(Services services) : services_(std::move(services)) {
    cookiesChanged_ = services_.cookies.onChange([this] { sessionMayHaveChanged(); });
    woke_ = services_.wake.onWake([this] { reconnectNow(); });
    network_ = services_.network.onChange([this](bool online) {
        if (online)
            reconnectNow();
    });
    // Picks up a session the cookies already hold, for which no change would be announced.
    sessionMayHaveChanged();
}

DeviceRegistration::~DeviceRegistration() {
    if (live_)
        live_->stop();
}

// The name is matched by its ending, so "__Secure-session_token" counts as well as
// "session_token". The first match that would be sent to the host wins; none means signed out.
std::optional<std::string> DeviceRegistration::sessionValue(const std::vector<Cookie>& cookies,
                                                            std::string_view host) {
    for (const auto& cookie : cookies)
        if (cookie.name.ends_with("session_token") && WebSession::sendsTo(cookie, host))
            return cookie.value;
    return std::nullopt;
}

void DeviceRegistration::sessionMayHaveChanged() {
    check_ = services_.queue.after(settle, [this] { follow(); });
}

void DeviceRegistration::turnBackOn() {
    // sessionIs reads this flag, so it has to be false before the check runs, or delivery would
    // end at removed again.
    SettingsKeys::deviceRemoved.write(services_.settings, false);
    // Forgotten, so that the session it still holds counts as new and registers.
    signedInCookie_.reset();
    sessionMayHaveChanged();
}

void DeviceRegistration::follow() {
    services_.cookies.cookies(services_.base + "/",
                              weakly(weak_.get(), [](DeviceRegistration& self, std::vector<Cookie> cookies) {
                                  self.sessionIs(sessionValue(cookies, self.services_.host));
                              }));
}

void DeviceRegistration::sessionIs(std::optional<std::string> value) {
    // An unchanged value leaves the running connection alone, so a burst of cookie changes does
    // not register again.
    if (value == signedInCookie_)
        return;
    signedInCookie_ = std::move(value);
    // Cancelled so that neither a retry nor an answer begun for the previous session can start a
    // connection under the new one.
    turningOn_.cancel();
    registering_.cancel();
    failures_ = 0;
    refused_ = false;
    if (auto live = std::move(live_))
        live->stop();
    if (!signedInCookie_) {
        services_.model.delivery.set(AppModel::Delivery::signedOut);
        return;
    }
    // The flag is a stored setting, so a new session stays off too until turnBackOn clears it.
    if (SettingsKeys::deviceRemoved.read(services_.settings)) {
        services_.model.delivery.set(AppModel::Delivery::removed);
        return;
    }
    turnOn(Seconds(0));
}

// Drops a request still under way, so a retry brought forward by reconnectNow does not overlap it.
void DeviceRegistration::turnOn(Seconds after) {
    registering_.cancel();
    turningOn_ = services_.queue.after(after, [this] { registerDevice(); });
}

void DeviceRegistration::registerDevice() {
    services_.model.delivery.set(AppModel::Delivery::starting);
    registering_ = services_.api.call<DeviceAnswer>("POST", API::Paths::device(),
                                                    API::Body{{"install", services_.install}},
                                                    bindWeak(weak_.get(), &DeviceRegistration::registered));
}

void DeviceRegistration::registered(API::Result<DeviceAnswer> result) {
    if (result) {
        failures_ = 0;
        const auto id = result.value().id;
        SettingsKeys::deviceId.write(services_.settings, id);
        start(id);
        if (services_.model.notificationPermission.get() == AppModel::Permission::notAsked)
            services_.notifier.requestPermission([] {});
        return;
    }
    // A 401 is not retried: refused_ also holds back reconnectNow until sessionIs sees another
    // cookie value.
    if (const auto* failure = result.failure(); failure && failure->status == 401) {
        refused_ = true;
        services_.model.delivery.set(AppModel::Delivery::signedOut);
        return;
    }
    ++failures_;
    services_.model.delivery.set(AppModel::Delivery::waiting);
    // Failures 1, 10, 20 and so on are reported; 2 to 9 are only counted.
    if (failures_ == 1 || failures_ % 10 == 0)
        services_.reporter.warn("mac device not turned on", API::reportError(result.error()),
                                {{"failures", failures_}});
    turnOn(Seconds(Retry::delay(failures_)));
}

// The callbacks are set before start(), so the connection's first events already find them.
void DeviceRegistration::start(const std::string& deviceId) {
    deviceId_ = deviceId;
    if (auto old = std::move(live_))
        old->stop();
    live_ = services_.makeConnection(deviceId);
    const auto weak = weak_.get();
    live_->onNotice = weakly(weak, [](DeviceRegistration& self, MacNotice notice) {
        if (!notice.isFor(self.deviceId_))
            return;
        self.services_.notifier.show(notice);
        self.onTellPage(PageNews::from({notice}, PageNews::readAheadLimit));
    });
    live_->onMissed = weakly(weak, [](DeviceRegistration& self, std::vector<MacNotice> notices) {
        self.services_.notifier.showMissed(notices);
        self.onTellPage(PageNews::from(notices, PageNews::readAheadLimit));
    });
    live_->onState = bindWeak(weak, &DeviceRegistration::state);
    live_->onGone = bindWeak(weak, &DeviceRegistration::gone);
    live_->start();
}

void DeviceRegistration::state(LiveConnection::State state) {
    using Delivery = AppModel::Delivery;
    auto& delivery = services_.model.delivery;
    switch (state) {
    case LiveConnection::State::off:
        break;
    case LiveConnection::State::connecting:
        // A reconnect while delivery is on keeps it on; after waiting it shows starting.
        if (delivery.get() != Delivery::on)
            delivery.set(Delivery::starting);
        break;
    case LiveConnection::State::live:
        delivery.set(Delivery::on);
        break;
    case LiveConnection::State::waiting:
        delivery.set(Delivery::waiting);
        break;
    }
}

void DeviceRegistration::gone(bool signedOut) {
    // The connection stopped itself; it goes on the next turn, out of its own call.
    services_.queue.post([old = std::shared_ptr<LiveConnection>(std::move(live_))] {});
    if (signedOut) {
        refused_ = true;
        services_.model.delivery.set(AppModel::Delivery::signedOut);
        return;
    }
    // Stored so that later launches stay off as well.
    SettingsKeys::deviceRemoved.write(services_.settings, true);
    services_.model.delivery.set(AppModel::Delivery::removed);
    services_.reporter.step("mac device removed elsewhere");
}

void DeviceRegistration::reconnectNow() {
    if (refused_)
        return;
    // Without a connection, failures_ above zero means a registration is being retried, and it is
    // made at once. Signed out or removed, there is no connection and the count is zero, so
    // nothing happens.
    if (live_)
        live_->connectNow();
    else if (failures_ > 0)
        turnOn(Seconds(0));
}

} // namespace pelloro
