// This computer's registration with the service as a device that receives new-mail notices, and the
// live connection it keeps. It follows the session cookie and registers again when it changes.
//
//   device.onTellPage = [weak](std::vector<PageNews> news) { ... web.tell(news) ... };
//
// Main thread only.
#pragma once

#include "PelloroCore/PageNews.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelloro {

class MacDevice {
public:
    virtual ~MacDevice() = default;

    // The session cookie value it last followed; none before the first, or once forgotten.
    virtual std::optional<std::string> signedInCookie() const = 0;
    virtual void setSignedInCookie(std::optional<std::string> cookie) = 0;
    // Checks the session cookie again (after a short wait) and registers when it is new.
    virtual void sessionMayHaveChanged() = 0;
    // The user turns notifications on again after the service removed this device elsewhere: the
    // removal is forgotten and the session, followed afresh, registers.
    virtual void turnBackOn() = 0;

    // Page news of arriving and missed notices. Does nothing until the launch sets it.
    std::function<void(std::vector<PageNews>)> onTellPage = [](std::vector<PageNews>) {};
};

} // namespace pelloro
