// The network monitor on GIO's GNetworkMonitor (NetworkManager, or the kernel's routing table where
// that is absent): online while GIO says the network is available.
//
//   GioNetworkMonitor network;   // on the main thread, which runs the default main context
//
// GIO signals changes on the main context of the thread that made the monitor, and repeats itself
// when routes change without changing the answer; only real changes reach the callbacks.
//
// Threading: main thread only.
#pragma once

#include "Platform/CallbackList.h"
#include "Platform/Linux/Ownership.h"
#include "Platform/NetworkMonitor.h"

#include <gio/gio.h>
#include <memory>

namespace pelloro {

class GioNetworkMonitor final : public NetworkMonitor {
public:
    GioNetworkMonitor();
    GioNetworkMonitor(const GioNetworkMonitor&) = delete;
    GioNetworkMonitor& operator=(const GioNetworkMonitor&) = delete;

    bool online() const override { return online_; }
    [[nodiscard]] Subscription onChange(std::function<void(bool online)> changed) override;

private:
    void networkChanged(bool available);

    Ref<GNetworkMonitor> monitor_;
    bool online_ = true;
    CallbackList<bool> callbacks_;
    SignalConnection changed_;
};

} // namespace pelloro
