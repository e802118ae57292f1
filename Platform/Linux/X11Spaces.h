// `Spaces` on X11: the workspace in front is the window manager's _NET_CURRENT_DESKTOP on the root
// window, watched through GDK; the app is active when one of its GTK windows has the keyboard focus.
//
// Main thread only; made once GTK is up. Where the window manager keeps no desktops nothing is ever
// reported.
#pragma once

#include "Platform/Spaces.h"

#include <gdk/gdk.h>

namespace pelloro {

class X11Spaces final : public Spaces {
public:
    X11Spaces();
    ~X11Spaces() override;
    X11Spaces(const X11Spaces&) = delete;
    X11Spaces& operator=(const X11Spaces&) = delete;

    bool appActive() const override;

private:
    static GdkFilterReturn filter(GdkXEvent* event, GdkEvent*, gpointer self);

    GdkWindow* root_ = nullptr;
};

} // namespace pelloro
