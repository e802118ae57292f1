// The window that takes the inbox full screen: one is made for every attempt, it borrows the panel's
// content, asks the window manager for full screen and tells what came of it.
//
// Full screen is asked for and left with `enterFullScreen` and `leaveFullScreen`; `onDidEnter` and
// `onDidExit` follow the window manager's answer. A window manager that cannot show it full screen
// answers `onDidFailToEnter`; one that simply never does says nothing, which the owner's watchdog
// notices. While it holds the content, the window shows in the taskbar and the app switcher when
// `setRegular(true)`.
//
// Keys (WindowKeys.h): Esc unhandled by the page calls `onCancel`; Ctrl+W calls `onClose` with "cmd-w"
// and the window's close button `onClose` with "close button" (the window never closes itself); F11 and
// Ctrl+Super+F call `onToggle` with "keyboard".
//
//   auto window = makeWindow();
//   window->hold(content);
//   window->present({queue.now()});
//   window->enterFullScreen();
//
// Frames are in the core's coordinates (Platform/Screens.h). Main thread only. The Linux
// implementation is Platform/Linux/GtkFullScreenWindow.h.
#pragma once

#include "PelloroCore/Geometry.h"
#include "Platform/PanelContent.h"
#include "Platform/UserTime.h"

#include <functional>
#include <string>

namespace pelloro {

class FullScreenWindow {
public:
    virtual ~FullScreenWindow() = default;

    virtual Rect frame() const = 0;
    virtual void setFrame(Rect frame) = 0;

    virtual void hold(PanelContent& content) = 0;
    virtual void release() = 0;
    virtual bool holds() const = 0;

    // On: no title bar, like the panel (while it waits for full screen and while it comes back); off:
    // an ordinary window's title bar with the title "Pelloro".
    virtual void setPanelLook(bool on) = 0;
    // Shown in the taskbar and the app switcher.
    virtual void setRegular(bool regular) = 0;

    virtual void present(UserTime time) = 0;
    virtual void orderOut() = 0;
    virtual bool visible() const = 0;
    virtual bool key() const = 0;
    virtual bool onActiveSpace() const = 0;

    virtual void enterFullScreen() = 0;
    virtual void leaveFullScreen() = 0;
    // The window manager shows the window full screen now.
    virtual bool isFullScreen() const = 0;

    std::function<void()> onCancel;
    std::function<void(std::string source)> onClose;
    std::function<void(std::string source)> onToggle;
    std::function<void()> onDidEnter;
    std::function<void()> onDidFailToEnter;
    std::function<void()> onDidExit;
    // The window gained or lost the keyboard focus.
    std::function<void()> onFocusChanged;
};

} // namespace pelloro
