// A window that other windows are shown over: the floating panel and the full-screen window.
//
// Google sign-in presents its window over whichever of the two holds the page at the moment; it keeps
// that window weakly, so a panel that is replaced after a full-screen session simply stops being the
// anchor. The window classes of the panel derive from this; nothing else is asked of them here.
#pragma once

#include <memory>

namespace pelloro {

class HostWindow {
public:
    virtual ~HostWindow() = default;
};

using HostWindowRef = std::weak_ptr<HostWindow>;

} // namespace pelloro
