/*
 * Starts one 1600x1000 desktop on first use, keeps it in a function-local static for later
 * callers, and swaps GDK's default display for a scope.
 */
#include "Support/PrivateDesktop.h"

namespace pelloro {

PrivateDesktop& PrivateDesktop::shared() {
    static PrivateDesktop desktop{ManagedDesktop<WindowManager>::start("1600x1000x24")};
    return desktop;
}

PrivateDesktop::Default::Default(const PrivateDesktop& desktop) : previous_(gdk_display_get_default()) {
    gdk_display_manager_set_default_display(gdk_display_manager_get(), desktop.display);
}

PrivateDesktop::Default::~Default() {
    gdk_display_manager_set_default_display(gdk_display_manager_get(), previous_);
}

} // namespace pelloro
