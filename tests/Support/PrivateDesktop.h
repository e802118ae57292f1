// An X server of the test's own with a real window manager (openbox), for window tests that
// need focus, keys and stacking as a desktop gives them. Made on first use and kept until the program
// ends: GTK cannot close a display cleanly, and a display whose server went away would end the
// program. The window manager and the server end (by their ids) as the program does.
//
//   auto& desktop = PrivateDesktop::shared();
//   if (!desktop.display) GTEST_SKIP() << desktop.why;
//   PrivateDesktop::Default use(desktop);   // GDK's default display while `use` lives
//   desktop.server->run({"xdotool", "key", "Escape"});
//
// `ManagedDesktop<Manager>::start` makes one with another window manager (Support/SteppedWindowManager.h).
#pragma once

#include "Support/PrivateXServer.h"
#include "Support/WindowManager.h"

#include <gdk/gdk.h>
#include <memory>
#include <string>

namespace pelloro {

template <class Manager> struct ManagedDesktop {
    std::unique_ptr<PrivateXServer> server;
    std::unique_ptr<Manager> manager;
    GdkDisplay* display = nullptr;
    // Why there is no display, when there is none.
    std::string why;

    // Starts the server, `Manager::start(server, why)` on it, and then opens it in GDK, which looks for
    // a window manager as it opens a display.
    static ManagedDesktop start(const std::string& screen) {
        ManagedDesktop made;
        made.server = PrivateXServer::start(made.why, screen);
        if (made.server)
            made.manager = Manager::start(*made.server, made.why);
        if (made.manager)
            made.display = gdk_display_open(made.server->name().c_str());
        if (made.manager && !made.display)
            made.why = "GDK could not open the test's X server";
        return made;
    }
};

struct PrivateDesktop : ManagedDesktop<WindowManager> {
    static PrivateDesktop& shared();

    // Makes the desktop's display GDK's default one, and the one before it again when it goes.
    class Default {
    public:
        explicit Default(const PrivateDesktop& desktop);
        ~Default();
        Default(const Default&) = delete;
        Default& operator=(const Default&) = delete;

    private:
        GdkDisplay* previous_;
    };
};

} // namespace pelloro
