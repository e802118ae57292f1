// Google sign-in, in the user's own browser: it keeps the browser's Google session, and Google
// refuses embedded web views. The browser hands the result back as a "pelloro-mac:" address, which
// reaches the running app through the desktop's handler for that scheme.
//
//   google.onFinish = [weak](std::string address, std::string page) { ... web.loadSignIn(address, page) ...
//   }; google.start(web.currentAddress()); application.onOpenAddress = [&](std::string address) {
//   google.callback(address); };
//
// No cancel comes back from a browser: a sign-in waits for its callback for 10 minutes, and a new
// start replaces one that waits. A callback counts only while a sign-in waits.
//
// Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace pelloro {

class GoogleSignIn {
public:
    virtual ~GoogleSignIn() = default;

    // Starts a sign-in that returns to the page the web view shows (`from`), or to the inbox.
    virtual void start(std::optional<std::string> from) = 0;
    // The browser handed back `address`.
    virtual void callback(const std::string& address) = 0;

    // The sign-in finished: the address to load, and the page it ends on, which is what a retry loads
    // and the browser is given (the address itself may carry one-time secrets). Does nothing until the
    // launch sets it.
    std::function<void(std::string address, std::string page)> onFinish = [](std::string, std::string) {};
};

} // namespace pelloro
