/*
 * Reads the server's idle time; each `idleSeconds` call goes through `connect`, which keeps one
 * display and remembers whether it has the extension.
 */
#include "Platform/Linux/XssIdleTime.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace pelloro {

XssIdleTime::XssIdleTime(std::optional<std::string> displayName) : displayName_(std::move(displayName)) {
    connect();
}

XssIdleTime::~XssIdleTime() = default;

bool XssIdleTime::connect() {
    // Only a failed open is retried: once a display is open, a missing extension stays the answer.
    if (display_)
        return extension_;
    display_.reset(XOpenDisplay(displayName_ ? displayName_->c_str() : nullptr));
    if (!display_)
        return false;
    int eventBase = 0;
    int errorBase = 0;
    extension_ = XScreenSaverQueryExtension(display_.get(), &eventBase, &errorBase) != 0;
    return extension_;
}

std::optional<double> XssIdleTime::idleSeconds() {
    if (!connect())
        return std::nullopt;
    const Owned<XScreenSaverInfo, XFree> info(XScreenSaverAllocInfo());
    if (!info || !XScreenSaverQueryInfo(display_.get(), DefaultRootWindow(display_.get()), info.get()))
        return std::nullopt;
    // `idle` is in milliseconds, so 1500 gives 1.5.
    return static_cast<double>(info->idle) / 1000.0;
}

} // namespace pelloro
