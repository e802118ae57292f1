// An ordinary window of the app that shows one screen: Settings, About, Welcome, Move to
// Applications, the reply window of a notification.
//
// The window hosts a view tree (`host()`), is sized to it and centred, cannot be resized, follows the
// desktop's light or dark look, and hides rather than goes away when the user closes it, so it can be
// shown again as it was. Showing it brings it to the front over the app's other windows, the panel and
// the full-screen window included, with the keyboard focus in it and no control focused. Return
// presses the screen's default button and Escape its cancel button (`view::ButtonKey`), unless the
// focused control takes the key itself.
//
//   auto window = windows.make({.title = "Pelloro Settings", .titleShown = true});
//   window->host().setBody([&] { return settingsScreen(...); });
//   window->onClose = [&] { ... };
//   window->show();
//
// Main thread only. The Linux implementation is Platform/Linux/GtkScreenWindow.h.
#pragma once

#include "Platform/View/ViewHost.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pelloro {

class ScreenWindow {
public:
    struct Style {
        std::string title;
        // Only Settings shows its title; the others keep it for the window list and screen readers.
        bool titleShown = false;
        // A window for typing: showing it puts the keyboard focus in its first text field instead of
        // on no control, and Ctrl+Return presses its default button even from a field of several lines.
        bool forTyping = false;
    };

    virtual ~ScreenWindow() = default;

    // The screen the window shows; its body is set once, and `update()` redraws it.
    virtual ViewHost& host() = 0;
    // Sizes the window to its screen (the first time: centred), shows it in front and gives it the
    // keyboard focus, with no control focused (a window for typing: its first text field).
    virtual void show() = 0;
    // Hides the window, as the user's close does; `onClose` is not called.
    virtual void close() = 0;
    virtual bool visible() const = 0;
    // What has the keyboard focus in the window: a control's kind ("button", "toggle", "text field"),
    // or none when no control has it.
    virtual std::optional<std::string> focusedControl() const = 0;
    // Takes the keyboard focus off any control.
    virtual void clearFocus() = 0;

    // The user closed the window (it is hidden already).
    std::function<void()> onClose;
    // The window lost the keyboard focus to another window, of this app or another program.
    std::function<void()> onFocusLost;
};

// Makes the app's screen windows.
class ScreenWindows {
public:
    virtual ~ScreenWindows() = default;
    virtual std::unique_ptr<ScreenWindow> make(ScreenWindow::Style style) = 0;
};

} // namespace pelloro
