// The window host of the Settings, About, Welcome and Move to Applications windows. Each window is
// made the first time it is asked for; the host reports what the user does in them.
//
//   windows.openFirstRun([weak] { if (auto self = weak.lock()) self->showPanel("first run"); });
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
    // Marks the first run done and shows the Welcome window; `openPanel` runs when the user finishes it.
    virtual void openFirstRun(std::function<void()> openPanel) = 0;
    // Offers the move into Applications; `then` runs once when the user declines or closes the window.
    virtual void openMoveToApplications(std::function<void()> then) = 0;
};

} // namespace pelloro
