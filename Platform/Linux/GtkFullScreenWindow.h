// `FullScreenWindow` on GTK 3 and X11: an ordinary window titled "Pelloro" that asks the window
// manager for full screen with `gtk_window_fullscreen` and follows its answer through the window-state
// event (the full-screen state set: did enter; cleared: did exit). A window manager that does not
// support the full-screen state, or does not allow it for this window (_NET_WM_ALLOWED_ACTIONS), is
// answered with `onDidFailToEnter` on the next turn. The panel look is a window without the window
// manager's frame. It casts no shadow of its own (full screen has no room for one): its frame is the
// window's, placed where the panel's body was.
//
// Main thread only.
#pragma once

#include "Platform/FullScreenWindow.h"
#include "Platform/Linux/GtkInboxWindow.h"
#include "Platform/Linux/Ownership.h"

#include <vector>

namespace pelloro {

class GtkFullScreenWindow final : public FullScreenWindow {
public:
    explicit GtkFullScreenWindow(view::Rgba background);
    ~GtkFullScreenWindow() override;
    GtkFullScreenWindow(const GtkFullScreenWindow&) = delete;
    GtkFullScreenWindow& operator=(const GtkFullScreenWindow&) = delete;

    Rect frame() const override { return window_.frame(); }
    void setFrame(Rect frame) override { window_.setFrame(frame); }
    void hold(PanelContent& content) override { window_.hold(content); }
    void release() override { window_.release(); }
    bool holds() const override { return window_.held() != nullptr; }
    void setPanelLook(bool on) override;
    void setRegular(bool regular) override;
    void present(UserTime time) override { window_.present(time); }
    void orderOut() override { window_.orderOut(); }
    bool visible() const override { return window_.visible(); }
    bool key() const override { return window_.key(); }
    bool onActiveSpace() const override { return window_.onActiveSpace(); }
    void enterFullScreen() override;
    void leaveFullScreen() override;
    bool isFullScreen() const override { return fullScreen_; }

    GtkWindow* window() const { return window_.window(); }

private:
    GtkInboxWindow window_;
    bool fullScreen_ = false;
    Source refusal_;
    std::vector<SignalConnection> signals_;
};

} // namespace pelloro
