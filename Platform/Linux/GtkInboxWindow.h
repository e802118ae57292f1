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
// A window made with `WindowShadow::whereComposited` casts a soft shadow while a compositor runs: it
// takes the screen's RGBA visual and a transparent band around its body (Platform/Linux/FrameExtents.h),
// which the pointer goes through and the window manager leaves out of its place. Frames, sizes and the
// content are the body's, band or not. When a compositor starts or stops, the window is made again
// with the other visual, its content (the page) kept, and its body left where it was.
//
// Main thread only.
#pragma once

#include "PelloroCore/Geometry.h"
#include "Platform/Linux/FrameExtents.h"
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

enum class WindowShadow { none, whereComposited };

class GtkInboxWindow {
public:
    explicit GtkInboxWindow(view::Rgba background, WindowShadow shadow = WindowShadow::none);
    ~GtkInboxWindow();
    GtkInboxWindow(const GtkInboxWindow&) = delete;
    GtkInboxWindow& operator=(const GtkInboxWindow&) = delete;

    GtkWindow* window() const { return GTK_WINDOW(window_.get()); }
    GtkWidget* widget() const { return window_.get(); }
    // The overlay that fills the body: the content goes in as its main child; windows may lay
    // things over it.
    GtkOverlay* shell() const { return GTK_OVERLAY(shell_.get()); }

    // The body's frame.
    Rect frame() const;
    void setFrame(Rect frame);
    // The body's smallest size.
    void setMinimumSize(Size size);

    void hold(PanelContent& content);
    void release();
    PanelContent* held() const { return held_; }

    // Ordered out from a window manager that has not let the window go yet, the window is shown once
    // it has: mapped while still inside the manager's frame, it would go with the frame and never show.
    void present(UserTime time);
    void orderOut();
    // While hidden: realizes the window and everything in it and lays it out at the size last set, as
    // its first showing would; nothing is mapped on screen. The first time, the content is first shown
    // at that size in a window off the screen until a while after its page has drawn, and then comes
    // back unmapped: WebKit paints a page only while its view is mapped, and its first painting is by
    // far the slowest.
    void prepare();
    // Shown, or to be shown once the window manager has let it go.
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
    // The band the screen can show now.
    FrameExtents extentsNow() const;
    // Takes the band and the visual that goes with it; the window must not be realized.
    void takeExtents(const FrameExtents& extents);
    void compositingChanged();
    // Keeps the pointer and the window manager's frame to the body.
    void limitToBody();
    // The window's X frame around the body `body`.
    GdkRectangle windowArea(const Rect& body) const;
    // Realizes and lays out what the window holds, unmapped.
    void layOut();
    void paintAside();
    // Brings the content back from the window off the screen, if it is there.
    void endAside();
    // The window manager let the window go, or was waited for long enough.
    void released();

    Ref<GtkWidget> window_;
    Ref<GtkWidget> body_;
    Ref<GtkWidget> shell_;
    Ref<GtkCssProvider> css_;
    const WindowShadow shadow_;
    // The band around the body now: the shadow's while a compositor shows it, else empty.
    FrameExtents extents_;
    std::optional<Size> minimum_;
    // The body's input area last given to the window.
    std::optional<GdkRectangle> inputArea_;
    bool awaitingMap_ = true;
    // Ordered out under a window manager that has not let it go yet; the showing asked for meanwhile.
    bool withdrawing_ = false;
    std::optional<UserTime> deferred_;
    Source releaseWait_;
    PanelContent* held_ = nullptr;
    // The body's frame last set.
    std::optional<Rect> placed_;
    // The window off the screen the content is shown in for its page's first painting, while it is.
    Ref<GtkWidget> aside_;
    bool paintedAside_ = false;
    std::vector<SignalConnection> asideSignals_;
    Source asideEnd_;
    std::vector<SignalConnection> signals_;
};

} // namespace pelloro
