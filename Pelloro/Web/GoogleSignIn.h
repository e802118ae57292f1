// Google sign-in in a sign-in window of its own, presented over the window that holds the page.
//
//   google.setAnchor(panel.window());
//   google.onFinish = [weak](std::string address) { ... web.load(address); panel.show("sign-in") ... };
//   google.start(web.currentAddress());
//
// Main thread only.
#pragma once

#include "Pelloro/Web/HostWindow.h"

#include <functional>
#include <optional>
#include <string>

namespace pelloro {

class GoogleSignIn {
public:
    virtual ~GoogleSignIn() = default;

    // The window to present over, kept weakly.
    virtual void setAnchor(HostWindowRef window) = 0;
    // Starts a sign-in that returns to the page the web view shows (`from`), or to the inbox.
    virtual void start(std::optional<std::string> from) = 0;

    // The sign-in finished: the address to load. Does nothing until the launch sets it.
    std::function<void(std::string address)> onFinish = [](std::string) {};
};

} // namespace pelloro
