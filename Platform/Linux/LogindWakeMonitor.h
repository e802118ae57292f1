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
#include "Platform/WakeMonitor.h"

#include <memory>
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
    bool listening() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace pelloro
