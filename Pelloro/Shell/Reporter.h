// The process-wide usage and failure reporter.
//
// Every noteworthy step and failure anywhere in the app is reported here as a named event with a
// level and a few properties; the reporter logs it at once, keeps it in the bounded report queue,
// saves the queue after every change and sends it to the service in batches.
//
//   Reporter::shared().step("opened", {{"source", "shortcut"}, {"ms", 120}});
//   Reporter::shared().error("update install failed", ReportError::from(exception));
//
// Until the launch calls `start`, events are logged and queued in memory only, so code and tests that
// report before (or without) the launch lose nothing. Main thread only.
#pragma once

#include "PelloroCore/ReportEvent.h"
#include "PelloroCore/ReportQueue.h"
#include "Platform/MainQueue.h"

#include <optional>
#include <string_view>

namespace pelloro {

class Reporter {
public:
    static Reporter& shared();

    void step(std::string_view name, ReportProps props = {});
    void warn(std::string_view name, std::optional<ReportError> error = std::nullopt, ReportProps props = {});
    void error(std::string_view name, std::optional<ReportError> error = std::nullopt,
               ReportProps props = {});

    // Asks for the queue to be sent after `delay`, replacing a pending request.
    void flush(Seconds delay);

    // The events not yet handled by the service, oldest first.
    const ReportQueue& queue() const { return queue_; }

    // Forgets every event; tests start from a clean reporter.
    void resetForTesting();

private:
    Reporter() = default;
    void record(ReportEvent::Level level, std::string_view name, std::optional<ReportError> error,
                ReportProps props);

    ReportQueue queue_;
};

} // namespace pelloro
