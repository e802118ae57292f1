// The floating window of the inbox panel.
//
// It floats over every other program's windows, on every workspace, stays out of the taskbar and the
// app switcher, and takes the keyboard focus without a title bar of its own: the content's strip
// stands in for one. Its minimum size is `minimumSize`. Esc (when the page leaves it unhandled) and
// Ctrl+W call `onCancel`; F11 and Ctrl+Super+F call `onFullScreen` with the source "keyboard"
// (WindowKeys.h). What cancel and full screen mean, where the window goes and when it shows is the
// panel controller's to decide.
//
//   auto window = makeWindow(Rect{0, 0, 1040, 720});
//   window->hold(content);
//   window->setFrame(frame);
//   window->present(press);
//
// Frames are in the core's coordinates (Platform/Screens.h). The window borrows the content it holds:
// `release` (or the window's end) gives it back whole.
//
// Main thread only. The Linux implementation is Platform/Linux/GtkPanelWindow.h.
#pragma once

#include "PelloroCore/Geometry.h"
#include "Platform/MainQueue.h"
#include "Platform/PanelContent.h"
#include "Platform/UserTime.h"

#include <functional>
#include <string>

namespace pelloro {

class PanelWindow {
public:
    static constexpr Size minimumSize{420, 480};

    virtual ~PanelWindow() = default;

    virtual Rect frame() const = 0;
    // The window system says where the window is. Not where it places windows by itself and never
    // tells (a Wayland compositor): `frame` then reads a made-up place, which must not be kept.
    virtual bool placeKnown() const = 0;
    // Moves and sizes the window; a frame set here is never reported through `onFrameChanged`.
    virtual void setFrame(Rect frame) = 0;
    // The height of the window's own title bar, 0 when it has none (the strip then is the bar).
    virtual double titleBarHeight() const = 0;

    virtual void hold(PanelContent& content) = 0;
    virtual void release() = 0;

    // Shows the window in front of every other, gives it the keyboard focus for the user's action at
    // `time` and puts that focus on the page.
    virtual void present(UserTime time) = 0;
    virtual void orderOut() = 0;
    // Does ahead, showing nothing, what the first `present` at `frame` would do: the window and its
    // content are made ready and laid out at the frame's size, the page with them. Nothing once shown.
    virtual void prepare(Rect frame) = 0;
    // Shown (ordered in), whether or not the user can see it.
    virtual bool visible() const = 0;
    // Has the keyboard focus.
    virtual bool key() const = 0;
    // The user can see it: shown, on the workspace in front and not wholly covered.
    virtual bool onScreen() const = 0;
    virtual bool onActiveSpace() const = 0;

    virtual double alpha() const = 0;
    // Sets the window's opacity at once, calling off a fade under way (whose `done` then never runs).
    virtual void setAlpha(double alpha) = 0;
    // Fades the opacity to `alpha` over `duration` on the window's frame clock, `curve` mapping the
    // time's progress (0 to 1) to the fade's; then calls `done` on a later turn. Where nothing can show
    // a translucent window (no compositor), the opacity is set at once and `done` still comes later.
    virtual void fade(double alpha, Seconds duration, std::function<double(double)> curve,
                      std::function<void()> done) = 0;
    // Calls `done` once the window has painted a frame on screen (the first after it was shown).
    virtual void whenPainted(std::function<void()> done) = 0;

    // A dialog of the panel's is open over it (a page's file chooser or alert).
    virtual bool hasSheet() const = 0;
    // The keyboard focus is in a dialog or a menu of the panel's (the strip's More menu).
    virtual bool focusInChild() const = 0;

    // Esc unhandled by the page, or Ctrl+W.
    std::function<void()> onCancel;
    // F11 or Ctrl+Super+F, with the source of the command ("keyboard").
    std::function<void(std::string source)> onFullScreen;
    // The user moved or resized the window. Moves come in bursts while the user drags: the owner waits
    // for them to settle.
    std::function<void()> onFrameChanged;
    // The window lost the keyboard focus.
    std::function<void()> onResignKey;
};

} // namespace pelloro
