// Idle time on X11 from the screen-saver extension, which counts from the last key or pointer event
// the server saw from any client.
//
//   XssIdleTime idle;                  // $DISPLAY; XssIdleTime(":1") for another server
//   auto seconds = idle.idleSeconds(); // none without a display or the extension
//
// The connection is its own, opened here and, when that failed, again on each later question.
//
// Threading: main thread only.
#pragma once

#include "Platform/IdleTime.h"
#include "Platform/Linux/Ownership.h"

#include <memory>
#include <optional>
#include <string>

namespace pelloro {

class XssIdleTime final : public IdleTime {
public:
    explicit XssIdleTime(std::optional<std::string> displayName = std::nullopt);
    ~XssIdleTime() override;
    XssIdleTime(const XssIdleTime&) = delete;
    XssIdleTime& operator=(const XssIdleTime&) = delete;

    std::optional<double> idleSeconds() override;

private:
    bool connect();

    std::optional<std::string> displayName_;
    XDisplayPtr display_;
    bool extension_ = false;
};

} // namespace pelloro
