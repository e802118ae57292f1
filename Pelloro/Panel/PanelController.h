// The floating panel that holds the inbox, as the app delegate drives it.
//
// `toggle` and `show` take the source of the request (for the "opened" report) and the user's action
// they answer (its instant on the main queue's clock, and the window system's time of its event, which
// the panel needs for the keyboard focus); while full screen is up both hand the request to the
// full-screen window instead. `hide` takes the reason it is hidden for.
//
//   panel.toggle("shortcut", press);
//   panel.show("launch", {queue.now()}, std::nullopt);
//
// Main thread only. The app's panel is Pelloro/Panel/InboxPanel.h.
#pragma once

#include "PelloroCore/Geometry.h"
#include "Platform/UserTime.h"
#include "Platform/WeakPtr.h"

#include <memory>
#include <optional>
#include <string>

namespace pelloro {

class FullScreenController;

class PanelController {
public:
    virtual ~PanelController() = default;

    virtual void toggle(const std::string& source, UserTime time) = 0;
    // Shows the panel at its saved placement, or at `frame` when one is given.
    virtual void show(const std::string& source, UserTime time, std::optional<Rect> frame) = 0;
    virtual void hide(const std::string& reason) = 0;
    // Puts the panel back at its standard place.
    virtual void putBack() = 0;
    // The full-screen controller, kept weakly: it refers to the panel, which may outlive it.
    virtual void setFullScreen(WeakPtr<FullScreenController> fullScreen) = 0;
};

} // namespace pelloro
