// Whether the machine has a usable network, and a callback when that changes. The web controller, the
// device registration and the reporter use it to act when the connection comes back.
//
//   // `network_` is a member: the callback goes with it.
//   network_ = network.onChange([this](bool online) { connectionChanged(online); });
//
// The callback runs on the main thread, only when the answer actually changes, never for the state at
// the time of subscribing: read `online()` for that.
//
// Threading: main thread only.
#pragma once

#include "Platform/Subscription.h"

#include <functional>

namespace pelloro {

class NetworkMonitor {
public:
    virtual ~NetworkMonitor() = default;

    virtual bool online() const = 0;
    [[nodiscard]] virtual Subscription onChange(std::function<void(bool online)> changed) = 0;
};

} // namespace pelloro
