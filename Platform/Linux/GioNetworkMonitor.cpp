#include "Platform/Linux/GioNetworkMonitor.h"

namespace pelloro {

GioNetworkMonitor::GioNetworkMonitor()
    : monitor_(G_NETWORK_MONITOR(g_object_ref(g_network_monitor_get_default()))) {
    online_ = g_network_monitor_get_network_available(monitor_.get()) != FALSE;
    handler_ = g_signal_connect(monitor_.get(), "network-changed",
                                G_CALLBACK(+[](GNetworkMonitor*, gboolean available, gpointer self) {
                                    static_cast<GioNetworkMonitor*>(self)->networkChanged(available != FALSE);
                                }),
                                this);
}

GioNetworkMonitor::~GioNetworkMonitor() {
    g_signal_handler_disconnect(monitor_.get(), handler_);
}

Subscription GioNetworkMonitor::onChange(std::function<void(bool online)> changed) {
    return callbacks_.add(std::move(changed));
}

void GioNetworkMonitor::networkChanged(bool available) {
    if (available == online_)
        return;
    online_ = available;
    callbacks_.notify(available);
}

} // namespace pelloro
