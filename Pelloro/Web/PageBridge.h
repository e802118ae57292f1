// The bridge between the web page and the app: the page's requests arrive here and the app's state
// (notification permission, delivery, this computer's device id) goes to the page.
//
//   bridge.allow = [weak](std::function<void()> done) { ... notifier.requestPermission(done) ... };
//   bridge.deviceId = [weak] { return settings.get<std::string>("macDeviceId"); };
//
// Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace pelloro {

class PageBridge {
public:
    virtual ~PageBridge() = default;

    // The page asked to allow notifications; `done` runs when the request is over.
    std::function<void(std::function<void()> done)> allow = [](std::function<void()> done) { done(); };
    // This computer's device id for the page; read each time the state is sent.
    std::function<std::optional<std::string>()> deviceId = [] { return std::optional<std::string>(); };
};

} // namespace pelloro
