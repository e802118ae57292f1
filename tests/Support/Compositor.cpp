/*
 * Launches xcompmgr on the desktop's private server and pumps the main loop until GDK's view of
 * the screen follows. A start that fails returns null and leaves the reason in `why`.
 */
#include "Support/Compositor.h"

#include "Support/GtkTestSupport.h"

#include <utility>

namespace pelloro {

std::unique_ptr<Compositor> Compositor::start(const PrivateDesktop& desktop, std::string& why) {
    if (!PrivateXServer::has("xcompmgr")) {
        why = "xcompmgr is not installed (scripts/deps installs it); the shadow's tests need a compositor";
        return nullptr;
    }
    if (!desktop.display) {
        why = desktop.why;
        return nullptr;
    }
    GdkScreen* screen = gdk_display_get_default_screen(desktop.display);
    if (gdk_screen_is_composited(screen)) {
        why = "the test's X server already has a compositor";
        return nullptr;
    }
    const pid_t pid = desktop.server->launch({"xcompmgr"}, why);
    if (!pid)
        return nullptr;
    // Owned before the wait, so the timeout return below ends xcompmgr through the destructor.
    std::unique_ptr<Compositor> compositor(new Compositor(pid, screen));
    if (!testing::pumpUntil([screen] { return gdk_screen_is_composited(screen) != FALSE; })) {
        why = "xcompmgr did not take the screen (has the X server no Composite extension?)";
        return nullptr;
    }
    return compositor;
}

Compositor::~Compositor() {
    stop();
}

bool Compositor::stop() {
    // Zeroing the id first lets the destructor follow an explicit stop without ending the same
    // process twice.
    const pid_t pid = std::exchange(pid_, 0);
    if (!pid)
        return true;
    PrivateXServer::end(pid);
    return testing::pumpUntil([this] { return !gdk_screen_is_composited(screen_); });
}

} // namespace pelloro
