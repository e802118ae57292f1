#include "Support/PrivateDesktop.h"

namespace pelloro {

PrivateDesktop& PrivateDesktop::shared() {
    static PrivateDesktop desktop = [] {
        PrivateDesktop made;
        made.server = PrivateXServer::start(made.why, "1600x1000x24");
        if (made.server)
            made.manager = WindowManager::start(*made.server, made.why);
        if (made.manager)
            made.display = gdk_display_open(made.server->name().c_str());
        if (made.manager && !made.display)
            made.why = "GDK could not open the test's X server";
        return made;
    }();
    return desktop;
}

PrivateDesktop::Default::Default(const PrivateDesktop& desktop) : previous_(gdk_display_get_default()) {
    gdk_display_manager_set_default_display(gdk_display_manager_get(), desktop.display);
}

PrivateDesktop::Default::~Default() {
    gdk_display_manager_set_default_display(gdk_display_manager_get(), previous_);
}

} // namespace pelloro
