// What kind of desktop session the app runs in, and what that decides before anything touches it: the
// toolkit's window backend, the means of the global shortcut and where idle time is read.
//
// On a Wayland session the app's windows go through XWayland on purpose when it is there: a Wayland
// client cannot place its own window, keep it above others, put it on every workspace or go full screen
// by itself, and the panel needs all four. Keys the app grabs on XWayland, though, reach it only while
// an X11 window has the focus, so a Wayland session never gets the X11 grab: the desktop's shortcut
// portal or nothing.
//
//   const auto session = DesktopSession::Environment::ofThisProcess();
//   if (auto backends = DesktopSession::windowBackends(session))
//       gdk_set_allowed_backends(backends->c_str());   // before GTK starts
//
// All functions are pure; `ofThisProcess` only reads the environment.
#pragma once

#include <optional>
#include <string>

namespace pelloro::DesktopSession {

// The variables that say what the session is; an unset variable is none.
struct Environment {
    std::optional<std::string> sessionType;    // XDG_SESSION_TYPE: "x11", "wayland", "tty"...
    std::optional<std::string> waylandDisplay; // WAYLAND_DISPLAY
    std::optional<std::string> display;        // DISPLAY: the X server, XWayland on a Wayland session
    std::optional<std::string> gdkBackend;     // GDK_BACKEND: the user's own choice, which stands

    static Environment ofThisProcess();
};

enum class Kind { x11, wayland, none };

// XDG_SESSION_TYPE when it names X11 or Wayland; otherwise the displays the session hands over, a
// Wayland display first (an X display beside it is XWayland's).
Kind kindOf(const Environment& session);

// The GDK backends to allow, or none to leave GDK its own choice: "x11" on a Wayland session with an X
// display to go through, unless the user chose a backend with GDK_BACKEND.
std::optional<std::string> windowBackends(const Environment& session);

enum class HotKeyMeans { portal, x11Grab, none };

// The desktop's shortcut portal wherever the session bus offers it; else a grab of our own on an X11
// session; else nothing.
HotKeyMeans hotKeyMeans(Kind kind, bool portalOffered);

enum class IdleSource { x11ScreenSaver, desktopMonitor };

// The X server counts input on an X11 session; on any other only the desktop's own monitor sees it all.
IdleSource idleSource(Kind kind);

} // namespace pelloro::DesktopSession
