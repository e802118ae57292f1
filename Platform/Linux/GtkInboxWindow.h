// What the panel window and the full-screen window share on GTK: one toplevel in the page colour that
// belongs to the app (so the menus' keys work in it), borrows the content (Platform/Linux/GtkPanelContent.h),
// is placed in the core's coordinates, shown with the time of the user's action, and turns the keys
// it keeps for itself (Platform/WindowKeys.h) into commands.
//
//   GtkInboxWindow window(PanelStyle::pageBackground);
//   window.onKey = [&](WindowKeys::Command command) { ... };
//   window.hold(content);
//   window.present(press);
//
// A frame set through `setFrame` is remembered, so that the window's own configure events for it are
// not mistaken for the user's moves (`onUserFrameChange`).
//
// Main thread only.
#pragma once

#include "PelloroCore/Geometry.h"
#include "Platform/Linux/Ownership.h"
#include "Platform/PanelContent.h"
#include "Platform/UserTime.h"
#include "Platform/View/View.h"
#include "Platform/WindowKeys.h"

#include <functional>
#include <gtk/gtk.h>
#include <optional>
#include <vector>

namespace pelloro {

class GtkInboxWindow {
public:
    explicit GtkInboxWindow(view::Rgba background);
    ~GtkInboxWindow();
    GtkInboxWindow(const GtkInboxWindow&) = delete;
    GtkInboxWindow& operator=(const GtkInboxWindow&) = delete;

    GtkWindow* window() const { return GTK_WINDOW(window_.get()); }
    GtkWidget* widget() const { return window_.get(); }
    // The overlay that fills the window: the content goes in as its main child; windows may lay
    // things over it.
    GtkOverlay* shell() const { return GTK_OVERLAY(shell_.get()); }

    Rect frame() const;
    void setFrame(Rect frame);

    void hold(PanelContent& content);
    void release();
    PanelContent* held() const { return held_; }

    void present(UserTime time);
    void orderOut();
    // While hidden: realizes the window and everything in it and lays it out at the size last set, as
    // its first showing would; nothing is mapped.
    void prepare();
    bool visible() const;
    bool key() const;
    bool onActiveSpace() const;
    // Ordered out, or presented and not yet mapped by the window manager: a focus loss read now was
    // the last showing's.
    bool awaitingMap() const { return awaitingMap_; }

    // A key the window keeps for itself: before the page for Ctrl+W and the full-screen keys, after
    // it (when the page left it) for Esc.
    std::function<void(WindowKeys::Command)> onKey;
    // The window gained or lost the keyboard focus.
    std::function<void()> onFocusChanged;
    // The window moved or changed size, not by `setFrame`.
    std::function<void()> onUserFrameChange;
    // The window manager's close button: the window stays; its owner decides.
    std::function<void()> onCloseAsked;

    static WindowKeys::Press press(const GdkEventKey& event);

private:
    gboolean key(GdkEventKey* event, WindowKeys::Phase phase);
    void configured();

    Ref<GtkWidget> window_;
    Ref<GtkWidget> shell_;
    Ref<GtkCssProvider> css_;
    bool awaitingMap_ = true;
    PanelContent* held_ = nullptr;
    // The frame last set, in X coordinates.
    std::optional<GdkRectangle> placed_;
    std::vector<SignalConnection> signals_;
};

} // namespace pelloro
