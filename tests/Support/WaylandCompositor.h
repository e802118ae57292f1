// A Wayland compositor of the test's own with XWayland beside it: weston on its headless backend, so a
// test can run the app in a Wayland session as a desktop user's would be, without a screen; or weston
// drawing its output into a window on an X server the test gives, whose pixels then show what weston
// puts on screen.
//
//   std::string why;
//   auto compositor = WaylandCompositor::start(why);
//   if (!compositor) GTEST_SKIP() << why;
//   env WAYLAND_DISPLAY=compositor->socket(), DISPLAY=compositor->xDisplay(),
//   XDG_RUNTIME_DIR=compositor->runtimeDir()
//
// weston is a child process of the test, ended (by its id) when the object goes; its runtime folder,
// which holds the Wayland socket, goes with it. XWayland starts when the first X client connects.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>

namespace pelloro {

class WaylandCompositor {
public:
    // Starts weston with XWayland on a `width`×`height` output and waits until the X display listens;
    // none, with the reason in `why`, when weston or Xwayland is missing or does not come up. With
    // `shownOn`, an X display such as a PrivateXServer's, the output is a window at its top left corner.
    static std::unique_ptr<WaylandCompositor> start(std::string& why, int width = 1600, int height = 1000,
                                                    const std::string& shownOn = {});
    ~WaylandCompositor();
    WaylandCompositor(const WaylandCompositor&) = delete;
    WaylandCompositor& operator=(const WaylandCompositor&) = delete;

    // The Wayland socket's name within `runtimeDir`.
    const std::string& socket() const { return socket_; }
    // XWayland's display, ":N".
    const std::string& xDisplay() const { return xDisplay_; }
    const std::filesystem::path& runtimeDir() const { return runtimeDir_; }

private:
    WaylandCompositor(pid_t pid, std::filesystem::path runtimeDir, std::string socket)
        : pid_(pid), runtimeDir_(std::move(runtimeDir)), socket_(std::move(socket)) {}

    pid_t pid_;
    std::filesystem::path runtimeDir_;
    std::string socket_;
    std::string xDisplay_;
};

} // namespace pelloro
