// `ScreenWindow` as a GTK window: a toplevel with a header bar that carries only the close button
// (and the title where it is shown), the screen's `GtkViewHost` as its content, not resizable, so it
// takes its screen's size, and the theme's window colour behind it, light or dark with the desktop.
//
// The desktop's window manager gives the focus only to a window shown with the time of the user's
// action; a window shown from the tray's menu (a D-Bus call, no X event) would otherwise open behind
// the one in front. So a show without a current event takes the X server's time, which is the
// moment of the request. Focused, it stands over the app's full-screen window too: window managers
// keep a full-screen window on top only while it has the focus.
//
// Return and Escape are read before GTK's own key handling, so that Return presses the screen's
// default button even when no control is focused, but only when the focused control is not one that
// Return works itself (a button, a switch, a text field).
//
// Main thread only.
#pragma once

#include "Platform/Appearance.h"
#include "Platform/Linux/GtkViewHost.h"
#include "Platform/Linux/Ownership.h"
#include "Platform/ScreenWindow.h"

#include <gtk/gtk.h>

namespace pelloro {

class GtkScreenWindow final : public ScreenWindow {
public:
    GtkScreenWindow(Appearance& appearance, Style style);
    ~GtkScreenWindow() override;
    GtkScreenWindow(const GtkScreenWindow&) = delete;
    GtkScreenWindow& operator=(const GtkScreenWindow&) = delete;

    ViewHost& host() override { return host_; }
    void show() override;
    void close() override;
    bool visible() const override;
    std::optional<std::string> focusedControl() const override;
    void clearFocus() override;

    GtkWindow* window() const { return GTK_WINDOW(window_.get()); }

    // The window colour: #F1ECE2 light, #16181B dark.
    static view::Rgba background(view::ColorScheme scheme);
    // The title bar's title and close button: #16181B light, #ECE8E1 dark.
    static view::Rgba ink(view::ColorScheme scheme);

private:
    void applyBackground();
    // Presses the button the key stands for; false when the key is not Return or Escape on its own (or
    // Ctrl+Return in a window for typing), the focused control takes it, or the screen has no enabled
    // button for it.
    bool pressKeyButton(const GdkEventKey& event);

    Appearance& appearance_;
    GtkViewHost host_;
    Ref<GtkWidget> window_;
    Ref<GtkCssProvider> css_;
    const bool forTyping_;
    bool placed_ = false;
    SignalConnection deleted_;
    SignalConnection keyPressed_;
    SignalConnection activeChanged_;
    SignalConnection pressed_;
    Subscription appearanceChanged_;
};

class GtkScreenWindows final : public ScreenWindows {
public:
    explicit GtkScreenWindows(Appearance& appearance) : appearance_(appearance) {}
    std::unique_ptr<ScreenWindow> make(ScreenWindow::Style style) override;

private:
    Appearance& appearance_;
};

} // namespace pelloro
