// What is in front on the desktop: which workspace (virtual desktop, "space") the user looks at,
// and whether this app has the keyboard focus.
//
// The full-screen controller follows both to know whether its window is in front; windows say
// themselves whether they are on the active workspace (`onActiveSpace`).
//
//   spaces.onActiveSpaceChanged = [&] { lastSpaceChange = queue.now(); followFront(); };
//
// Main thread only. The Linux implementation is Platform/Linux/X11Spaces.h (X11 desktops).
#pragma once

#include <functional>

namespace pelloro {

class Spaces {
public:
    virtual ~Spaces() = default;

    // One of the app's windows has the keyboard focus.
    virtual bool appActive() const = 0;

    // The user switched to another workspace. Does nothing until the owner sets it.
    std::function<void()> onActiveSpaceChanged;
};

} // namespace pelloro
