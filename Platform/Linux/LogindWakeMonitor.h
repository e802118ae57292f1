// The wake monitor on the login manager: logind announces PrepareForSleep(true) before the machine
// sleeps and PrepareForSleep(false) after it wakes; the second one calls the callbacks.
//
//   LogindWakeMonitor wake;                 // the system bus
//   LogindWakeMonitor wake(testBusAddress); // a private bus in tests
//
// The bus is reached without blocking the main thread. Only the signal sent by the owner of the name
// "org.freedesktop.login1" counts: any program on the bus can send a signal of that shape. With no
// system bus the monitor stays silent; the failure is logged once at debug level.
//
// Threading: main thread only (the thread running the default main context).
#pragma once

#include "Platform/CallbackList.h"
#include "Platform/Linux/Ownership.h"
#include "Platform/WakeMonitor.h"

#include <string>

namespace pelloro {

class LogindWakeMonitor final : public WakeMonitor {
public:
    // `busAddress` empty: the system bus.
    explicit LogindWakeMonitor(std::string busAddress = {});
    ~LogindWakeMonitor() override;
    LogindWakeMonitor(const LogindWakeMonitor&) = delete;
    LogindWakeMonitor& operator=(const LogindWakeMonitor&) = delete;

    [[nodiscard]] Subscription onWake(std::function<void()> woke) override;

    // Whether the monitor is connected and the bus has taken its subscription; for tests and
    // diagnostics.
    bool listening() const { return listening_; }

private:
    void connected(Ref<GDBusConnection> connection);
    void signalled(GVariant* parameters);

    Ref<GCancellable> cancellable_ = Ref<GCancellable>::adopt(g_cancellable_new());
    Ref<GDBusConnection> connection_;
    SignalSubscription subscription_;
    bool listening_ = false;
    CallbackList<> callbacks_;
    WeakPtrFactory<LogindWakeMonitor> weak_{this};
};

} // namespace pelloro
