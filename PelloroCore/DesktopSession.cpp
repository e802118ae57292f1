/*
 * Reduces the session's variables to one `Kind`, which the choices of window backend, shortcut and
 * idle source then build on. The variables are copied into an `Environment` first, so the same
 * rules can run on values that never came from the process.
 */
#include "PelloroCore/DesktopSession.h"

#include <cstdlib>

namespace pelloro::DesktopSession {
namespace {

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    // Null has to be caught here, because a string cannot be built from it.
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

// A variable set to the empty text counts as absent.
bool present(const std::optional<std::string>& value) {
    return value && !value->empty();
}

} // namespace

Environment Environment::ofThisProcess() {
    return {variable("XDG_SESSION_TYPE"), variable("WAYLAND_DISPLAY"), variable("DISPLAY"),
            variable("GDK_BACKEND")};
}

Kind kindOf(const Environment& session) {
    if (session.sessionType == "wayland")
        return Kind::wayland;
    if (session.sessionType == "x11")
        return Kind::x11;
    // Reached when the type is unset or is neither name: "tty" with only DISPLAY ":0" gives x11.
    if (present(session.waylandDisplay))
        return Kind::wayland;
    if (present(session.display))
        return Kind::x11;
    return Kind::none;
}

std::optional<std::string> windowBackends(const Environment& session) {
    if (kindOf(session) == Kind::wayland && present(session.display) && !present(session.gdkBackend))
        return "x11";
    return std::nullopt;
}

HotKeyMeans hotKeyMeans(Kind kind, bool portalOffered) {
    if (portalOffered)
        return HotKeyMeans::portal;
    if (kind == Kind::x11)
        return HotKeyMeans::x11Grab;
    return HotKeyMeans::none;
}

IdleSource idleSource(Kind kind) {
    return kind == Kind::x11 ? IdleSource::x11ScreenSaver : IdleSource::desktopMonitor;
}

} // namespace pelloro::DesktopSession
