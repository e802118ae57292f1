// The page bridge: the service's page asks the app for its notification state and to act on it, and
// the app tells the page whenever that state changes.
//
// The page posts `window.webkit.messageHandlers.pelloroMac.postMessage({do: ...})` and gets a promise
// of the reply. Only the main frame of the service's own origin (scheme, host and port) is answered;
// the view says where a message came from, not the page, and that is settled before the body is read;
// a body longer than BridgeCommand::mostBytes is refused unread. Commands: "notifications" (the state),
// "allow" (ask for notification permission, then the state), "openSettings" (the desktop's
// notification settings), "turnBackOn" (after this computer was removed as a device).
//
// The state goes to the page as the window event "pelloro-mac" after every change of the permission
// or the delivery, at most once per turn of the main loop, and only to a page of the service's origin.
//
//   PageBridgeController bridge(model, webView, {.queue = queue, .reporter = reporter},
//                               {.base = config.base(), .version = config.version()});
//   bridge.onAllow = ...;
//
// Threading: main thread only.
#pragma once

#include "Pelloro/Model/AppModel.h"
#include "Pelloro/Services/Reporter.h"
#include "Pelloro/Web/PageBridge.h"
#include "Pelloro/Web/RateLimit.h"
#include "Pelloro/Web/ServiceOrigin.h"
#include "Platform/MainQueue.h"
#include "Platform/Subscription.h"
#include "Platform/WeakPtr.h"
#include "Platform/WebView.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelloro {

class PageBridgeController final : public PageBridge {
public:
    struct Services {
        MainQueue& queue;
        Reporter& reporter;
    };
    struct Settings {
        std::string base;
        // The app's short version, told to the page.
        std::string version;
    };

    // Refused and unknown messages are reported at most this often, each kind on its own.
    static constexpr Seconds reportGap{60};
    // The most of a command a report carries.
    static constexpr std::size_t reportedCommandLength = 64;

    PageBridgeController(AppModel& model, WebView& view, Services services, Settings settings);
    PageBridgeController(const PageBridgeController&) = delete;
    PageBridgeController& operator=(const PageBridgeController&) = delete;

    // The state as the page gets it: "permission", "delivery", "deviceId" (null when none), "version".
    nlohmann::json state() const;

    // The command of a message body: its "do" when that is text, else "" (also when it is too large).
    static std::string command(std::string_view body);
    // The reply to a command the bridge does not know.
    static std::string unknownText(std::string_view command);
    // The script that dispatches the state event in the page.
    static std::string eventScript(const nlohmann::json& state);

    static constexpr std::string_view refusedText = "Not allowed here.";
    // The reply to a message longer than BridgeCommand::mostBytes, which is not read.
    static constexpr std::string_view tooLargeText = "The message is too large.";

private:
    void received(BridgeMessage message, std::function<void(BridgeReply)> reply);
    void follow();
    void tell();
    // Reports `name` unless it was reported within `reportGap`.
    void reportSometimes(std::string_view name, ReportProps props);

    AppModel& model_;
    WebView& view_;
    Services services_;
    Settings settings_;
    std::optional<ServiceOrigin> origin_;
    std::vector<Subscription> following_;
    bool tellPosted_ = false;
    RateLimit reported_{reportGap};

    WeakPtrFactory<PageBridgeController> weak_{this}; // last
};

} // namespace pelloro
