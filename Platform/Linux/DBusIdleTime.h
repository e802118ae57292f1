// Idle time from the desktop's own idle monitor over D-Bus, where the X server cannot see all input (a
// Wayland session: XWayland counts only what reaches its own windows and has no screen-saver extension).
//
//   DBusIdleTime idle(sessionBus);
//   idle.idleSeconds();   // none where no monitor answers
//
// GNOME's Mutter answers org.gnome.Mutter.IdleMonitor.GetIdletime (milliseconds); KDE and others the
// freedesktop ScreenSaver's GetSessionIdleTime (seconds). The first that answers is asked. Where none
// does, the answer is none, which holds the unattended install back until quit or Restart to Update; the
// log says so once. Nothing is started on the bus for the question.
//
// Threading: main thread only; each question blocks for at most a second per monitor, every few minutes.
#pragma once

#include "Platform/IdleTime.h"
#include "Platform/Linux/Ownership.h"

#include <optional>

namespace pelloro {

class DBusIdleTime final : public IdleTime {
public:
    explicit DBusIdleTime(Ref<GDBusConnection> connection);

    std::optional<double> idleSeconds() override;

private:
    Ref<GDBusConnection> connection_;
    bool toldNone_ = false;
};

} // namespace pelloro
