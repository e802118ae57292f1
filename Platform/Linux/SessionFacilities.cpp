/*
 * Turns the decisions of DesktopSession into a limit on GDK's backends, a hot key and a source of
 * idle time. `hotKey` first finds out whether the bus has a shortcut portal, because the choice
 * depends on it, while `idleTime` goes by the session kind alone. Both ask for the session bus
 * themselves when they need it.
 */
#include "Platform/Linux/SessionFacilities.h"

#include "Platform/Linux/DBusIdleTime.h"
#include "Platform/Linux/Ownership.h"
#include "Platform/Linux/PortalHotKey.h"
#include "Platform/Linux/X11HotKey.h"
#include "Platform/Linux/XssIdleTime.h"
#include "Platform/Log.h"
#include "Platform/UnavailableHotKey.h"

#include <gdk/gdk.h>

namespace pelloro::SessionFacilities {
namespace {

Ref<GDBusConnection> sessionBus() {
    // Null when the session bus cannot be reached; the reason is not kept.
    return Ref<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
}

} // namespace

void chooseWindowBackend(const DesktopSession::Environment& session) {
    const auto backends = DesktopSession::windowBackends(session);
    // No list means that GDK keeps its own choice of backend.
    if (!backends)
        return;
    gdk_set_allowed_backends(backends->c_str());
    Log::app.info("Wayland session: the windows go through XWayland (" + session.display.value_or("") + ")");
}

std::unique_ptr<HotKey> hotKey(DesktopSession::Kind kind, const std::string& appId,
                               const std::string& description) {
    auto bus = sessionBus();
    // A null bus counts as no portal, so `offered` and its wait are skipped.
    const bool portal = bus && PortalHotKey::offered(bus.get(), appId);
    switch (DesktopSession::hotKeyMeans(kind, portal)) {
    case DesktopSession::HotKeyMeans::portal:
        Log::app.info("global shortcut through the desktop's shortcut portal");
        return std::make_unique<PortalHotKey>(std::move(bus), description);
    case DesktopSession::HotKeyMeans::x11Grab:
        return std::make_unique<X11HotKey>();
    case DesktopSession::HotKeyMeans::none:
        break;
    }
    // The caller gets an object here too, carrying the reason, not a null pointer.
    return std::make_unique<UnavailableHotKey>(HotKey::Failure{
        HotKey::Failure::Kind::refused, HotKey::noGlobalShortcuts,
        "this session offers no shortcut portal, and a grab on XWayland would fire only over X11 windows"});
}

std::unique_ptr<IdleTime> idleTime(DesktopSession::Kind kind) {
    if (DesktopSession::idleSource(kind) == DesktopSession::IdleSource::x11ScreenSaver)
        return std::make_unique<XssIdleTime>();
    return std::make_unique<DBusIdleTime>(sessionBus());
}

} // namespace pelloro::SessionFacilities
