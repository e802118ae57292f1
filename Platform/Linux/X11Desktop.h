// What the inbox's windows need of the X11 desktop beyond GTK: the core's coordinates, the time a
// window is shown with, and the workspaces (EWMH desktops).
//
// The core's geometry has its origin at the bottom left of the whole desktop with y growing upwards;
// X has it at the top left with y growing downwards. The X screen's height turns one into the other.
//
//   GdkRectangle area = X11Desktop::toX(frame);
//   gtk_window_present_with_time(window, X11Desktop::requestTime(widget, press.eventTime));
//
// Main thread only; GTK must be up.
#pragma once

#include "PelloroCore/Geometry.h"

#include <cstdint>
#include <gtk/gtk.h>
#include <optional>

namespace pelloro::X11Desktop {

// The X screen's height in pixels (points: the app draws one pixel per point).
double height();
// Windows' places can be read back: GDK runs on X11. A Wayland compositor places windows itself and
// never says where.
bool reportsPlaces();
Rect fromX(const GdkRectangle& area);
GdkRectangle toX(const Rect& frame);
Point fromX(double x, double y);

// The time to show `window` with: `eventTime` when the user's action came with one, else the event
// being handled, else (a request that came over D-Bus) the X server's time now.
std::uint32_t requestTime(GtkWidget* window, std::uint32_t eventTime);

// The workspace the user looks at (_NET_CURRENT_DESKTOP); none where the window manager keeps none.
std::optional<unsigned long> currentDesktop();
// Whether `window` is on the workspace the user looks at: on it, on all of them (sticky), or where
// the window manager keeps no workspaces.
bool onCurrentDesktop(GdkWindow* window);
// Whether the window manager lets `window` go full screen: it supports the full-screen state and, where
// it says what the window may do (_NET_WM_ALLOWED_ACTIONS), lists full screen among it.
bool mayGoFullScreen(GdkWindow* window);
// Whether the X input focus is on `window` or inside it. Unlike GTK's active flag this stays true while
// a client grabs the keyboard (the global shortcut's own grab does while its keys are down): the focus
// has not moved.
bool holdsInputFocus(GdkWindow* window);
// Whether a window manager runs on the screen (it says so, as EWMH asks).
bool windowManagerRuns();
// Whether a window manager holds `window` now (its WM_STATE says Normal or Iconic), as the X server
// has it rather than as GTK has read it so far.
bool heldByWindowManager(GdkWindow* window);

} // namespace pelloro::X11Desktop
