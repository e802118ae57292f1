// A real window manager (openbox) on a test's private X server: what the panel's tests need to see
// keep-above, workspaces, focus and full screen as a desktop gives them.
//
//   auto wm = WindowManager::start(*server, why);
//   if (!wm) GTEST_SKIP() << why;
//
// openbox is a child process of the test, ended (by its id) when the object goes.
#pragma once

#include "Support/PrivateXServer.h"

#include <memory>
#include <string>
#include <sys/types.h>

namespace pelloro {

class WindowManager {
public:
    // Starts openbox on `server` and waits until it manages the screen; none, with the reason in
    // `why`, when it is not installed or does not come up.
    static std::unique_ptr<WindowManager> start(const PrivateXServer& server, std::string& why);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

private:
    explicit WindowManager(pid_t pid) : pid_(pid) {}

    pid_t pid_;
};

} // namespace pelloro
