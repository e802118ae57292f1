/*
 * Checks what follows from a desktop session: the window backend, the means for a global hot key
 * and the source of idle time. kindOf() sorts the environment into a Kind, the same type that
 * hotKeyMeans() and idleSource() take, while windowBackends() reads the environment itself. A
 * backend of x11 sends the windows of a Wayland session through XWayland; no value leaves the
 * choice to GDK or to the user's own GDK_BACKEND.
 */
#include "PelloroCore/DesktopSession.h"

#include <gtest/gtest.h>

using namespace pelloro;
using namespace pelloro::DesktopSession;

namespace {

struct SessionCase {
    const char* name;
    // The rows fill this in the order session type, Wayland display, DISPLAY, GDK_BACKEND.
    Environment session;
    Kind kind;
    std::optional<std::string> backends;
};

TEST(DesktopSession, TheWindowBackendFollowsTheSession) {
    // Unset and empty are separate inputs that must act alike: an empty DISPLAY offers no
    // XWayland, and an empty GDK_BACKEND is no choice by the user.
    const std::optional<std::string> unset;
    const SessionCase table[] = {
        {"X11 session", {"x11", unset, ":0", unset}, Kind::x11, unset},
        {"Wayland session with XWayland: windows go through it",
         {"wayland", "wayland-0", ":0", unset},
         Kind::wayland,
         "x11"},
        {"Wayland session without XWayland: GDK's own choice",
         {"wayland", "wayland-0", unset, unset},
         Kind::wayland,
         unset},
        {"Wayland session, empty DISPLAY", {"wayland", "wayland-0", "", unset}, Kind::wayland, unset},
        {"no session type, a Wayland display and XWayland",
         {unset, "wayland-1", ":1", unset},
         Kind::wayland,
         "x11"},
        {"no session type, only an X display", {unset, unset, ":1", unset}, Kind::x11, unset},
        {"tty session type, only an X display", {"tty", unset, ":1", unset}, Kind::x11, unset},
        {"session type says X11 although a nested Wayland display is set",
         {"x11", "wayland-9", ":0", unset},
         Kind::x11,
         unset},
        {"session type says Wayland, only XWayland reachable",
         {"wayland", unset, ":0", unset},
         Kind::wayland,
         "x11"},
        {"no display at all", {"tty", unset, unset, unset}, Kind::none, unset},
        {"nothing set", {unset, unset, unset, unset}, Kind::none, unset},
        {"the user's own GDK_BACKEND stands",
         {"wayland", "wayland-0", ":0", "wayland"},
         Kind::wayland,
         unset},
        {"an empty GDK_BACKEND chooses nothing", {"wayland", "wayland-0", ":0", ""}, Kind::wayland, "x11"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        // A session type of x11 or wayland decides by itself. With another type or none, a Wayland
        // display goes before an X one: wayland-1 with :1 gives Wayland, while tty with only :1
        // gives X11.
        EXPECT_EQ(kindOf(row.session), row.kind);
        EXPECT_EQ(windowBackends(row.session), row.backends);
    }
}

TEST(DesktopSession, AWaylandSessionNeverGetsTheX11Grab) {
    // The portal is preferred even on X11. Without it X11 falls back to the grab, and Wayland goes
    // without a hot key.
    const struct {
        Kind kind;
        bool portal;
        HotKeyMeans means;
    } table[] = {
        {Kind::x11, false, HotKeyMeans::x11Grab},   {Kind::x11, true, HotKeyMeans::portal},
        {Kind::wayland, true, HotKeyMeans::portal}, {Kind::wayland, false, HotKeyMeans::none},
        {Kind::none, false, HotKeyMeans::none},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(row.kind) << " portal " << row.portal);
        EXPECT_EQ(hotKeyMeans(row.kind, row.portal), row.means);
    }
}

TEST(DesktopSession, IdleTimeComesFromTheXServerOnlyOnAnX11Session) {
    // A Wayland session may have an X server too, through XWayland, so the kind decides here and
    // not whether DISPLAY is set.
    EXPECT_EQ(idleSource(Kind::x11), IdleSource::x11ScreenSaver);
    EXPECT_EQ(idleSource(Kind::wayland), IdleSource::desktopMonitor);
    EXPECT_EQ(idleSource(Kind::none), IdleSource::desktopMonitor);
}

} // namespace
