/*
 * Seeds a cached online flag from GIO's current answer, then passes on a later answer only when it
 * differs from that flag.
 */
#include "Platform/Linux/GioNetworkMonitor.h"

namespace pelloro {

GioNetworkMonitor::GioNetworkMonitor()
    : monitor_(Ref<GNetworkMonitor>::retain(g_network_monitor_get_default())) {
    online_ = g_network_monitor_get_network_available(monitor_.get()) != FALSE;
    changed_ = connect(monitor_.get(), "network-changed",
                       [this](GNetworkMonitor*, gboolean available) { networkChanged(available != FALSE); });
}

Subscription GioNetworkMonitor::onChange(std::function<void(bool online)> changed) {
    return callbacks_.add(std::move(changed));
}

void GioNetworkMonitor::networkChanged(bool available) {
    if (available == online_)
        return;
    // Stored before notifying, so a callback that asks online() already reads the new value.
    online_ = available;
    callbacks_.notify(available);
}

} // namespace pelloro
