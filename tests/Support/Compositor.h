// A compositing manager (xcompmgr) on the private desktop, for tests of what windows do where one runs:
// it takes the screen's compositing selection (_NET_WM_CM_S0) as a desktop's compositor does, and GDK
// then reports the screen composited. It draws no shadows of its own.
//
//   std::string why;
//   auto compositor = Compositor::start(desktop, why);
//   if (!compositor) GTEST_SKIP() << why;
//   compositor->stop();   // GDK reports the screen no longer composited
//
// xcompmgr is a child process of the test, ended by its id. `start` and `stop` turn the main loop until
// GDK has seen the change. Main thread only.
#pragma once

#include "Support/PrivateDesktop.h"

#include <memory>
#include <string>
#include <sys/types.h>

namespace pelloro {

class Compositor {
public:
    // Starts xcompmgr on the desktop's server; none, with the reason in `why`, when it is not
    // installed or GDK never sees the screen composited.
    static std::unique_ptr<Compositor> start(const PrivateDesktop& desktop, std::string& why);
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // Ends xcompmgr, once; false when GDK still reports the screen composited after it.
    bool stop();

private:
    Compositor(pid_t pid, GdkScreen* screen) : pid_(pid), screen_(screen) {}

    pid_t pid_;
    GdkScreen* screen_;
};

} // namespace pelloro
