#include "Platform/Linux/X11ErrorTrap.h"

namespace pelloro {
namespace {

// Xlib's error handler gets no context, so the traps in force have to be found from here. It is per
// thread because the handler runs on the thread that made the request.
thread_local X11ErrorTrap* innermost = nullptr;

} // namespace

X11ErrorTrap::X11ErrorTrap(Display* display)
    : display_(display), previous_(XSetErrorHandler(&X11ErrorTrap::handle)), outer_(innermost) {
    innermost = this;
}

X11ErrorTrap::~X11ErrorTrap() {
    XSync(display_, False);
    innermost = outer_;
    XSetErrorHandler(previous_);
}

int X11ErrorTrap::sync() {
    XSync(display_, False);
    const int error = error_;
    error_ = 0;
    return error;
}

int X11ErrorTrap::handle(Display* display, XErrorEvent* error) {
    X11ErrorTrap* outermost = nullptr;
    for (auto* trap = innermost; trap != nullptr; trap = trap->outer_) {
        if (trap->display_ == display) {
            if (trap->error_ == 0)
                trap->error_ = error->error_code;
            return 0;
        }
        outermost = trap;
    }
    // Not one of ours: the handler from before any trap decides, as it would have without us. Calling
    // a nearer trap's `previous_` would only come back here.
    if (outermost != nullptr && outermost->previous_ != nullptr &&
        outermost->previous_ != &X11ErrorTrap::handle)
        return outermost->previous_(display, error);
    return 0;
}

} // namespace pelloro
