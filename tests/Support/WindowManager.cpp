/*
 * Launches openbox on a private X server and returns only once the root window shows that a window
 * manager has taken over. The wait uses its own X connection, closed when it ends. The object
 * keeps just the process id, which its destructor ends.
 */
#include "Support/WindowManager.h"

#include "Platform/Linux/Ownership.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

namespace pelloro {

namespace {

// An absent property, or one that is not of type WINDOW, gives a count of 0.
bool managed(Display* display) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, DefaultRootWindow(display),
                       XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False, XA_WINDOW, &type,
                       &format, &count, &after, &data);
    const Owned<unsigned char, XFree> owned(data);
    return data != nullptr && count == 1;
}

// Waits for the window manager's mark on the root window, woken by the property's change; gives up
// after 20 s without one (a safety net, never a measurement).
bool waitUntilManaged(const std::string& name) {
    const XDisplayPtr display(XOpenDisplay(name.c_str()));
    if (!display)
        return false;
    // Selected before the first check, so a mark set between check and wait still sends an event.
    XSelectInput(display.get(), DefaultRootWindow(display.get()), PropertyChangeMask);
    XSync(display.get(), False);
    while (!managed(display.get())) {
        pollfd connection{ConnectionNumber(display.get()), POLLIN, 0};
        // Xlib may already have read events into its queue, where poll on the socket would not see
        // them.
        if (XPending(display.get()) == 0 && poll(&connection, 1, 20000) <= 0)
            return false;
        while (XPending(display.get()) > 0) {
            XEvent event;
            XNextEvent(display.get(), &event);
        }
    }
    return true;
}

} // namespace

std::unique_ptr<WindowManager> WindowManager::start(const PrivateXServer& server, std::string& why) {
    if (!PrivateXServer::has("openbox")) {
        why = "openbox is not installed (scripts/deps installs it); the panel's desktop tests need a real "
              "window manager";
        return nullptr;
    }
    const pid_t pid = server.launch({"openbox", "--sm-disable"}, why);
    if (!pid)
        return nullptr;
    // Owned before the wait, so a timeout ends openbox too.
    std::unique_ptr<WindowManager> manager(new WindowManager(pid));
    if (!waitUntilManaged(server.name())) {
        why = "openbox did not take the screen";
        return nullptr;
    }
    return manager;
}

WindowManager::~WindowManager() {
    PrivateXServer::end(pid_);
}

} // namespace pelloro
