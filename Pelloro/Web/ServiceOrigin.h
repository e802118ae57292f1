// The service's origin (scheme, host and port) and the exact comparisons made with it before the page
// is trusted: the bridge answers only the service's main frame, and tells its state only to a page of
// that origin.
//
//   auto origin = ServiceOrigin::of(config.base());
//   if (origin && origin->admits(message.frame)) ...
//
// Plain values; any thread.
#pragma once

#include "Platform/WebView.h"

#include <optional>
#include <string>
#include <string_view>

namespace pelloro {

struct ServiceOrigin {
    // Lower case.
    std::string scheme;
    std::string host;
    // 0 when the address names no port.
    int port = 0;

    // The origin of an absolute address with a scheme and a host; none for anything else.
    static std::optional<ServiceOrigin> of(std::string_view address);

    // The frame is the main frame and its origin is exactly this one (a frame's port 0: none named).
    bool admits(const FrameOrigin& frame) const;
    // `address` has exactly this origin; a port the scheme uses anyway counts as none.
    bool sameAs(std::string_view address) const;
};

} // namespace pelloro
