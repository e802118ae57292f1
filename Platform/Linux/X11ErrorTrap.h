// Catches the X errors one display connection gets while it is in scope, instead of letting Xlib's
// default handler end the process.
//
//   X11ErrorTrap trap(display);
//   XGrabKey(display, ...);
//   if (trap.sync() == BadAccess) ...   // another client holds the key
//
// Xlib has one error handler for the whole process and it carries no context, so the trap installs its
// handler for its lifetime and puts the previous one back at the end. It only claims errors of its own
// display: an error of any other connection (GDK's, say) goes on to the handler that was installed
// before the first trap, as if no trap were there. Traps nest; destroy them in reverse order of
// creation, which a scope does by itself.
//
// Threading: main thread only (the handler is per process).
#pragma once

#include <X11/Xlib.h>

namespace pelloro {

class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display* display);
    // Waits for the server's answer to everything sent so far, so no error of ours reaches the handler
    // after ours is gone.
    ~X11ErrorTrap();

    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Waits for the server's answer to everything sent so far; the first error code it gave this
    // display since the trap was set (or since the last `sync`), or 0 (Success).
    int sync();

private:
    static int handle(Display* display, XErrorEvent* error);

    Display* display_;
    XErrorHandler previous_;
    X11ErrorTrap* outer_;
    int error_ = 0;
};

} // namespace pelloro
