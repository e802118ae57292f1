// The usage and failure reporter.
//
// Every noteworthy step and failure anywhere in the app is reported here as a named event with a
// level and a few properties; the reporter logs it at once, keeps it in the bounded report queue,
// saves the queue after every change and sends it to the service in batches.
//
//   reporter.step("opened", {{"source", "shortcut"}, {"ms", 120}});
//   reporter.error("update install failed", ReportError::from(exception));
//
// The launch starts it once with the services it sends through; until then events are logged and
// queued in memory only, so code and tests that report before (or without) the launch lose nothing,
// and the events of that time join the queue that the file kept from the last run:
//
//   reporter.start({.queue = mainQueue, .http = httpClient, .network = networkMonitor,
//                   .authorize = authorize, .base = baseAddress, .app = facts,
//                   .install = installId, .file = Reporter::queueFile().value_or("")});
//   reporter.step("launched");
//   reporter.flush(Seconds(10));
//
// Sending. A step asks for a send after 20 s and a warning or error after 2 s; each request replaces
// the wait before it, so a burst of events goes out in one batch. The wait is bounded, though: the
// first event not yet sent goes out at most 60 s after it was recorded, however steadily new steps
// keep coming (time offline does not count, and after a failed post the back-off time is the bound
// instead). A request made while a send runs never cuts it short: it is served when the send ends.
// Batches of at most 50 go out one after the other until the queue is empty; a batch the service
// refuses (400, 413) is dropped so it cannot block the rest; any other failure keeps the batch at the
// head and tries again after 60 s, doubling up to an hour. Offline, nothing is posted; the return
// of the connection sends after 1 s.
//
// Quitting (`stop`) calls off a post without counting it as a failure: the batch simply stays in the
// file for the next run.
//
// Ownership: the process entry makes one reporter before anything that reports and hands it to every
// controller, so it outlives them. The services it is started with must outlive its start…stop (the
// destructor stops it): it uses them by reference, and nothing it set off runs after `stop`.
//
// Threading: main thread only, like everything it is given.
#pragma once

#include "PelloroCore/ReportEvent.h"
#include "PelloroCore/ReportQueue.h"
#include "Platform/HttpClient.h"
#include "Platform/MainQueue.h"
#include "Platform/NetworkMonitor.h"
#include "Platform/Subscription.h"
#include "Platform/WeakPtr.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pelloro {

class Reporter {
public:
    Reporter() = default;
    ~Reporter() { stop(); }
    Reporter(const Reporter&) = delete;
    Reporter& operator=(const Reporter&) = delete;

    // Puts the web view's cookies for the service and the User-Agent on a request, then hands the
    // request on, on a later turn or at once. The app's web session provides it.
    using Authorize = std::function<void(HttpRequest request, std::function<void(HttpRequest)> next)>;

    struct Services {
        MainQueue& queue;
        HttpClient& http;
        NetworkMonitor& network;
        // Empty: the request goes out as it is.
        Authorize authorize;
        // The service's base address ("https://host"); the batches go to its "/api/mac/report".
        std::string base;
        AppFacts app;
        std::string install;
        // The queue file; see `queueFile`.
        std::filesystem::path file;
        // The app's User-Agent, the one its API requests carry; put on every post before `authorize`
        // (which may set its own). Empty: none.
        std::string userAgent{};
    };

    static constexpr Seconds stepDelay{20};
    static constexpr Seconds failureDelay{2};
    static constexpr Seconds backOnlineDelay{1};
    // The longest an unsent event waits while online and the service has not failed.
    static constexpr Seconds longestWait{60};
    static constexpr Seconds firstRetry{60};
    static constexpr Seconds longestRetry{3600};
    static constexpr Seconds postTimeout{60};
    static constexpr std::string_view endpoint = "/api/mac/report";

    // "$XDG_DATA_HOME/Pelloro/reports.json", or under "$HOME/.local/share" when XDG_DATA_HOME is
    // unset, empty or not absolute (as the base directory rules ask); none when neither gives an
    // absolute folder. The first form reads the environment, and without a usable home folder puts the
    // file in the app's private folder (Platform/Folders.h). The folder is made 0700.
    static std::optional<std::filesystem::path> queueFile();
    static std::optional<std::filesystem::path> queueFile(const char* xdgDataHome, const char* home);

    // Creates the file's folder, reads the queue the last run left (a missing or unreadable file
    // counts as empty and is rewritten by the first save), adds the events reported so far, and
    // follows the network. Schedules no send: the next event or `flush` does. Starting again
    // replaces the services and keeps the queue.
    void start(Services services);
    // Calls off the pending wait and a post in flight (not a failure: the batch stays queued and
    // saved) and lets go of the services; later events are logged and queued in memory only.
    void stop();

    void step(std::string_view name, ReportProps props = {});
    void warn(std::string_view name, std::optional<ReportError> error = std::nullopt, ReportProps props = {});
    void error(std::string_view name, std::optional<ReportError> error = std::nullopt,
               ReportProps props = {});

    // Asks for the queue to be sent after `delay`, replacing a pending request (see above). Does
    // nothing when the queue is empty or before `start`.
    void flush(Seconds delay);

    // The events not yet handled by the service, oldest first. For reading only: taking a batch
    // from it (`nextBatch`, `body`) would upset the accounting of the batch in flight.
    const ReportQueue& queue() const { return queue_; }
    // Failed posts in a row.
    std::int64_t failures() const { return failures_; }
    // Whether a batch is being posted.
    bool sending() const { return post_.has_value(); }
    bool started() const { return services_.has_value(); }

private:
    // The batch in flight; dropping it cancels its request silently.
    struct Post {
        std::int64_t count = 0;
        HttpTask task{};
    };

    void record(ReportEvent::Level level, std::string_view name, std::optional<ReportError> error,
                ReportProps props);
    Date now() const;
    std::optional<Seconds> clock() const;
    void load();
    void save();
    void wait(Seconds delay);
    void send();
    void postBatch();
    void posted(HttpResult result);
    void failed(const std::string& description);
    void endPost();
    void networkChanged(bool online);

    ReportQueue queue_;
    std::optional<Services> services_;
    // The queue already holds what the file kept: a second start must not read it in again.
    bool loaded_ = false;
    bool online_ = true;
    std::int64_t failures_ = 0;
    TimerHandle wait_;
    // When the next send must happen at the latest, on the main queue's clock.
    std::optional<Seconds> deadline_;
    std::optional<Post> post_;
    // The latest request made while a post was in flight.
    std::optional<Seconds> requestedWhileSending_;
    Subscription network_;

    // Invalidated by `stop`, so that nothing set off before it (a wait, the network's news, a request
    // waiting for its cookies, an answer) reaches a later start.
    WeakPtrFactory<Reporter> weak_{this}; // last
};

} // namespace pelloro
