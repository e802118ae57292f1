// What a failed load of the page does: the page state the model shows, whether the failure is
// reported, and when the page tries again.
//
// The web controller keeps the page's state in the model and retries a failed load on its own, but
// only while the page is in front of the user (the panel visible or the full-screen window in front):
// 5 seconds, doubling to a minute, for each automatic retry since the last finished load. A failure is
// reported only when it starts a series, so a service that stays down sends one report, not one a
// minute.
//
//   auto outcome = PageLoading::afterFailure({.kind = error.kind, .online = online, .retries = retries,
//                                             .inFront = visible}, host);
//   model.page.set(outcome.page);
//
// Plain values; any thread.
#pragma once

#include "Pelloro/Model/AppModel.h"
#include "PelloroCore/ReportEvent.h"
#include "Platform/MainQueue.h"
#include "Platform/WebView.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelloro::PageLoading {

// The load's own time-out: WebKit has none per request, so the controller stops a load that has not
// finished by then.
inline constexpr Seconds loadTimeout{60};

struct Situation {
    // Not `ignored`: those change nothing.
    LoadError::Kind kind = LoadError::Kind::other;
    // The network monitor's view.
    bool online = true;
    // Automatic retries scheduled since the last finished load.
    std::int64_t retries = 0;
    bool inFront = false;
};

struct Outcome {
    AppModel::Page page;
    // Report the failure ("page didn't load"): as an error when the service failed, a warning when
    // the network did.
    bool report = false;
    bool offline = false;
    // When to try again; none while the page is out of sight.
    std::optional<Seconds> retryIn;
};

Outcome afterFailure(const Situation& situation, std::string_view serviceHost);

// The wait before automatic retry number `retries` + 1: 5, 10, 20, 40, then 60 seconds.
Seconds retryDelay(std::int64_t retries);

// "app.pelloro.example isn’t answering right now."
std::string unavailableMessage(std::string_view serviceHost);

// The model's technical line for a failure, "Could not connect (g-io-error-quark 39)", with any
// address in the description cut down to its path (a sign-in address carries its secrets in the
// query).
std::string describe(const LoadError& error);

// The failure as a report carries it, with the same redaction.
ReportError reportError(const LoadError& error);

// The load's own time-out as a failure.
LoadError timedOut();

} // namespace pelloro::PageLoading
