// Helpers for tests of the Linux layer that wait for real events on the GLib default main context:
// turn the loop until a condition holds, and a synchronous send for talking to the stand-in service.
#pragma once

#include "Platform/HttpClient.h"
#include "Platform/Linux/Ownership.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace pelloro {

// Turns the default main context until `done` holds; false when the bound passed first. The bound is
// a safety net against a hang, never a measurement.
inline bool runUntil(const std::function<bool()>& done,
                     std::chrono::seconds bound = std::chrono::seconds(30)) {
    bool expired = false;
    const auto timer = Source::attach(g_timeout_source_new_seconds(static_cast<guint>(bound.count())),
                                      [&expired]() -> gboolean {
                                          expired = true;
                                          return G_SOURCE_REMOVE;
                                      });
    while (!done() && !expired)
        g_main_context_iteration(nullptr, TRUE);
    return done();
}

// Runs `work`, which blocks, on a thread of its own while the default main context turns, and gives its
// result: for a blocking call to a service that this thread serves (a stand-in on the private bus).
template <class Work> auto whileServing(Work work) -> decltype(work()) {
    std::optional<decltype(work())> result;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = work();
        done = true;
        g_main_context_wakeup(nullptr);
    });
    runUntil([&] { return done.load(); }, std::chrono::seconds(60));
    worker.join();
    return std::move(*result);
}

// Sends `request` and turns the loop until the outcome; a transport failure when none came in time.
inline HttpResult sendAndWait(HttpClient& client, HttpRequest request) {
    std::optional<HttpResult> result;
    auto task = client.send(std::move(request), [&](HttpResult r) { result = std::move(r); });
    if (!runUntil([&] { return result.has_value(); }))
        return HttpFailure{HttpFailure::Kind::transport, "no outcome within the test's bound"};
    return std::move(*result);
}

} // namespace pelloro
