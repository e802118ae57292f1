// The window host of the Settings, About, Welcome and Move to Applications windows. Each window is
// made the first time it is asked for; the host reports what the user does in them.
//
//   windows.openFirstRun(weakly(weak_.get(), [](AppDelegate& self) { self.showPanel("first run"); }));
//
// Main thread only.
#pragma once

#include <functional>

namespace pelloro {

class Windows {
public:
    virtual ~Windows() = default;

    virtual void openSettings() = 0;
    virtual void openAbout() = 0;
    // Marks the first run done and shows the Welcome window; `onFinish` runs when the user finishes it.
    virtual void openFirstRun(std::function<void()> onFinish) = 0;
    // Offers the move into Applications; `onDeclined` runs once when the user declines the move or
    // closes the window.
    virtual void openMoveToApplications(std::function<void()> onDeclined) = 0;
};

} // namespace pelloro
