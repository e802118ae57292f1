// The bridge between the web page and the app: the page's requests arrive here and the app's state
// (notification permission, delivery, this computer's device id) goes to the page.
//
//   bridge.onAllow = [weak](std::function<void()> done) { ... notifier.requestPermission(done) ... };
//   bridge.onDeviceId = [weak] { return SettingsKeys::deviceId.read(settings); };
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
    std::function<void(std::function<void()> done)> onAllow = [](std::function<void()> done) { done(); };
    // This computer's device id for the page; read each time the state is sent.
    std::function<std::optional<std::string>()> onDeviceId = [] { return std::optional<std::string>(); };
};

} // namespace pelloro
