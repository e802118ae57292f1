// Full-screen mode: the inbox taken out of the floating panel into a window of its own.
//
// `enter` is the single way into full screen (the panel's command, the menus and the actions);
// `leave` brings the page back, and shows the panel when asked. `quitting` reports how long full
// screen lasted when the app ends while it is up.
//
//   fullScreen.enter("menu bar menu");
//   fullScreen.onWindowChange = [&](HostWindowRef window) { google.setAnchor(window); };
//
// Main thread only.
#pragma once

#include "Pelloro/Web/HostWindow.h"
#include "PelloroCore/FullScreenFlow.h"

#include <functional>
#include <string>

namespace pelloro {

class FullScreenController {
public:
    virtual ~FullScreenController() = default;

    virtual void enter(const std::string& source) = 0;
    virtual void leave(const std::string& source, bool showPanel) = 0;
    // The app is ending.
    virtual void quitting() = 0;
    // Where the full-screen flow stands; `floating` while the page is in the panel.
    virtual FullScreenFlow::Mode mode() const = 0;

    // The window that holds the page changed: each new full-screen window, then each new panel.
    std::function<void(HostWindowRef window)> onWindowChange;
};

} // namespace pelloro
