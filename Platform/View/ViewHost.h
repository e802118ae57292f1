// A place on screen that shows a view tree.
//
// The app hands a host a body, a function that builds the tree from the current model values; the
// host resolves and draws it, and draws it anew on `update()` (the model changed) and whenever the
// desktop's colour scheme or motion setting changes. Buttons and toggles in the tree run their
// closures on the main thread.
//
//   host.setBody([&model] { return overlayScreen(model.page(), ...); });
//   model.observe([&host] { host.update(); });
//
// Main thread only. The Linux implementation is Platform/Linux/GtkViewHost.h.
#pragma once

#include "Platform/View/View.h"

#include <functional>

namespace pelloro {

class ViewHost {
public:
    virtual ~ViewHost() = default;
    virtual void setBody(std::function<view::View()> body) = 0;
    virtual void update() = 0;
};

} // namespace pelloro
