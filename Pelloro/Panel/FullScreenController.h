// Full-screen mode: the inbox taken out of the floating panel into a window of its own.
//
// `enter` is the single way into full screen (the panel's command, the menus and the actions);
// `leave` brings the page back, and shows the panel when asked. While full screen is anywhere but
// floating, or the return to the panel waits for the desktop to settle (`settling`), the panel hands
// every request to show the inbox to `bringForward`. `quitting` reports how long full screen lasted
// when the app ends while it is up.
//
//   fullScreen.enter("menu bar menu");
//   if (fullScreen.summonsElsewhere())
//       fullScreen.bringForward("shortcut", time);
//   fullScreen.leave("esc", true);
//
// Main thread only. The app's full-screen controller is Pelloro/Panel/InboxFullScreen.h.
#pragma once

#include "PelloroCore/FullScreenFlow.h"
#include "Platform/UserTime.h"
#include "Platform/WeakPtr.h"

#include <functional>
#include <string>

namespace pelloro {

class FullScreenController {
public:
    virtual ~FullScreenController() = default;

    virtual void enter(const std::string& source) = 0;
    virtual void leave(const std::string& source, bool showPanel) = 0;
    // Fronts the full-screen window when full screen is up; drops the request otherwise.
    virtual void bringForward(const std::string& source, UserTime time) = 0;
    // The app is ending.
    virtual void quitting() = 0;
    // Where the full-screen flow stands; `floating` while the page is in the panel.
    virtual FullScreenFlow::Mode mode() const = 0;
    // Full screen has ended and the panel waits for the desktop to settle before it comes back.
    virtual bool settling() const = 0;
    // For the panel, which may outlive it.
    virtual WeakPtr<FullScreenController> asWeak() const = 0;

    // Requests to show the inbox go to `bringForward` instead of the panel.
    bool summonsElsewhere() const { return mode() != FullScreenFlow::Mode::floating || settling(); }
};

} // namespace pelloro
