// `Screens` from GDK: its monitors with their work areas (_NET_WORKAREA cut to each monitor), and the
// pointer of the default seat, in the core's coordinates (Platform/Linux/X11Desktop.h).
//
// Main thread only; made once GTK is up.
#pragma once

#include "Platform/Screens.h"

namespace pelloro {

class GdkScreens final : public Screens {
public:
    std::vector<ScreenArea> screens() const override;
    std::optional<Point> pointer() const override;
};

} // namespace pelloro
