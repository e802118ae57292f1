/*
 * Turns y coordinates between X's top-left origin and the core's bottom-left one, and answers
 * questions about workspaces, focus and window state. The property questions go through one reader
 * that asks the X server on GDK's own connection and gives none when the property is missing or
 * has another type. Each caller then decides what none means: workspace and full-screen checks
 * lean towards yes, while the check for a managing window manager says no. Nothing is remembered
 * between calls, so an answer holds only for the moment it was asked.
 */
#include "Platform/Linux/X11Desktop.h"

#include "Platform/Linux/Ownership.h"

#include <cmath>
#include <gdk/gdkx.h>
#include <string_view>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace pelloro::X11Desktop {

namespace {

// The 32-bit items of a property of `xid`, which Xlib hands over as longs.
std::optional<std::vector<unsigned long>> cardinals(Display* display, Window xid, const char* name,
                                                    Atom type) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The window may belong to a client that has just destroyed it, and an untrapped BadWindow
    // would end the process. The request waits for its reply, so such an error arrives before the
    // trap is popped.
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    // The 1024 counts 32-bit units, so at most that many items are read. A missing property still
    // returns Success, but with type None, which the type check below turns into none. A property
    // that exists with no items gives an empty vector instead, so callers test for both.
    const int status = XGetWindowProperty(display, xid, XInternAtom(display, name, False), 0, 1024, False,
                                          type, &actualType, &format, &count, &after, &data);
    gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
    const Owned<unsigned char, XFree> owned(data);
    if (status != Success || actualType != type || format != 32 || !data)
        return std::nullopt;
    // Xlib hands 32-bit items over as (signed) longs: 0xFFFFFFFF arrives as -1.
    const auto* items = reinterpret_cast<const long*>(data);
    std::vector<unsigned long> values;
    for (unsigned long i = 0; i < count; ++i)
        values.push_back(static_cast<unsigned long>(items[i]) & 0xFFFFFFFFUL);
    return values;
}

Display* xDisplay() {
    GdkDisplay* display = gdk_display_get_default();
    return display && GDK_IS_X11_DISPLAY(display) ? gdk_x11_display_get_xdisplay(display) : nullptr;
}

} // namespace

double height() {
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen || !GDK_IS_X11_SCREEN(screen))
        return 0;
    return HeightOfScreen(gdk_x11_screen_get_xscreen(screen));
}

bool reportsPlaces() {
    GdkDisplay* display = gdk_display_get_default();
    return display && GDK_IS_X11_DISPLAY(display);
}

// A rect starts at its bottom edge, so the area's height is subtracted too: on a screen 1080 high,
// y 100 with height 200 becomes 1080 - 100 - 200 = 780.
Rect fromX(const GdkRectangle& area) {
    return {static_cast<double>(area.x), height() - area.y - area.height, static_cast<double>(area.width),
            static_cast<double>(area.height)};
}

GdkRectangle toX(const Rect& frame) {
    // X wants the top edge, hence maxY: a frame from 780 to 980 on a screen 1080 high lands at y
    // 100. Position and size are rounded separately.
    return {static_cast<int>(std::lround(frame.minX())),
            static_cast<int>(std::lround(height() - frame.maxY())),
            static_cast<int>(std::lround(frame.width())), static_cast<int>(std::lround(frame.height()))};
}

Point fromX(double x, double y) {
    return {x, height() - y};
}

std::uint32_t requestTime(GtkWidget* window, std::uint32_t eventTime) {
    if (eventTime != 0)
        return eventTime;
    if (const guint32 now = gtk_get_current_event_time())
        return now;
    // Asking the server for its time needs a GdkWindow, which a widget has only once it is
    // realized.
    gtk_widget_realize(window);
    GdkWindow* surface = gtk_widget_get_window(window);
    if (surface && GDK_IS_X11_WINDOW(surface))
        return gdk_x11_get_server_time(surface);
    return GDK_CURRENT_TIME;
}

std::optional<unsigned long> currentDesktop() {
    Display* display = xDisplay();
    if (!display)
        return std::nullopt;
    const auto value = cardinals(display, DefaultRootWindow(display), "_NET_CURRENT_DESKTOP", XA_CARDINAL);
    if (!value || value->empty())
        return std::nullopt;
    return value->front();
}

bool onCurrentDesktop(GdkWindow* window) {
    Display* display = xDisplay();
    if (!display || !window || !GDK_IS_X11_WINDOW(window))
        return true;
    const auto current = currentDesktop();
    const auto desktop = cardinals(display, GDK_WINDOW_XID(window), "_NET_WM_DESKTOP", XA_CARDINAL);
    if (!current || !desktop || desktop->empty())
        return true;
    // 0xFFFFFFFF: on every desktop.
    return desktop->front() == 0xFFFFFFFFUL || desktop->front() == *current;
}

bool holdsInputFocus(GdkWindow* window) {
    Display* display = xDisplay();
    if (!display || !window || !GDK_IS_X11_WINDOW(window))
        return false;
    const Window target = GDK_WINDOW_XID(window);
    Window focus = 0;
    int revert = 0;
    // One trap spans the whole walk, since any window on the way up may vanish between two
    // requests.
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    XGetInputFocus(display, &focus, &revert);
    // Up from the focus window: a window manager may focus a frame or the client may focus a child.
    bool found = false;
    // None (0) and PointerRoot (1) are not windows, so the walk never starts from them. The depth
    // limit bounds the number of round trips to the server.
    for (int depth = 0; focus > PointerRoot && depth < 64; ++depth) {
        if (focus == target) {
            found = true;
            break;
        }
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, focus, &root, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        // A parent equal to the root means a top-level window was just compared, so the target is
        // not among the ancestors.
        if (parent == root)
            break;
        focus = parent;
    }
    gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
    return found;
}

bool mayGoFullScreen(GdkWindow* window) {
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen || !GDK_IS_X11_SCREEN(screen) ||
        !gdk_x11_screen_supports_net_wm_hint(screen,
                                             gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN")))
        return false;
    Display* display = xDisplay();
    if (!display || !window || !GDK_IS_X11_WINDOW(window))
        return true;
    const auto allowed = cardinals(display, GDK_WINDOW_XID(window), "_NET_WM_ALLOWED_ACTIONS", XA_ATOM);
    // A missing list forbids nothing, but a list that is present and empty falls through to false.
    if (!allowed)
        return true;
    const Atom fullScreen = XInternAtom(display, "_NET_WM_ACTION_FULLSCREEN", False);
    for (unsigned long action : *allowed)
        if (action == fullScreen)
            return true;
    return false;
}

bool windowManagerRuns() {
    GdkScreen* screen = gdk_screen_get_default();
    return screen && GDK_IS_X11_SCREEN(screen) &&
           std::string_view(gdk_x11_screen_get_window_manager_name(screen)) != "unknown";
}

bool heldByWindowManager(GdkWindow* window) {
    Display* display = xDisplay();
    if (!display || !window || !GDK_IS_X11_WINDOW(window))
        return false;
    constexpr unsigned long withdrawnState = 0;
    // The property's type is an atom of the same name, WM_STATE, and its first item is the state.
    // A window without the property counts as not held, just like a withdrawn one.
    const auto state =
        cardinals(display, GDK_WINDOW_XID(window), "WM_STATE", XInternAtom(display, "WM_STATE", False));
    return state && !state->empty() && state->front() != withdrawnState;
}

} // namespace pelloro::X11Desktop
