// A window that holds the page: the floating panel and the full-screen window.
//
// The window that holds the page changes (the panel is made anew after every full-screen session), so
// whoever follows it keeps it weakly; a replaced panel simply stops being the one. The window classes of
// the panel derive from this; nothing else is asked of them here.
#pragma once

#include <memory>

namespace pelloro {

class HostWindow {
public:
    virtual ~HostWindow() = default;
};

using HostWindowRef = std::weak_ptr<HostWindow>;

} // namespace pelloro
