// The bounded list of report events waiting to be sent, and the batch that goes to the service.
//
// The reporter adds every event here, saves the queue as its queue file after each change and sends
// it in batches of at most `batchSize`. The queue keeps the newest `capacity` events; the oldest go
// first when it is full, and `dropped` counts them until the service next handles a batch, which
// carries that count.
//
//   auto count = queue.nextBatch().size();
//   post(queue.body(app, install));         // events added meanwhile queue up behind the batch
//   queue.sent(count);                      // after the service accepted or refused it
//
// A batch is the one taken last with `nextBatch` or `body`. When the queue overflows while that batch
// is in flight, the events it loses from its head may be the batch's own; `sent` then removes only
// what is left of the batch, never the newer events behind it, and the events that went unsent are
// counted as dropped for the next batch.
#pragma once

#include "PelloroCore/ReportEvent.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelloro {

// What a batch says about the running application; `os` is "major.minor.patch".
struct AppFacts {
    std::string version;
    std::string build;
    std::string os;

    friend bool operator==(const AppFacts&, const AppFacts&) = default;
};

struct ReportQueue {
    static constexpr std::size_t capacity = 300;
    static constexpr std::size_t batchSize = 50;

    std::vector<ReportEvent> events; // oldest first
    std::int64_t dropped = 0;

    // Appends; beyond `capacity` the oldest events go and are counted in `dropped`.
    void add(ReportEvent event);
    // The first `batchSize` events, oldest first; takes the batch.
    std::vector<ReportEvent> nextBatch() const;
    // Removes what is left of the last batch taken (at most `count` events) and starts a new count
    // of dropped events; a negative count counts as 0.
    void sent(std::int64_t count);
    // The compact JSON of a ReportBody for the next batch; takes the batch. Throws only when a value
    // cannot be written.
    std::string body(const AppFacts& app, const std::string& install) const;

    // Events and dropped count; the batch bookkeeping is no part of the stored queue.
    friend bool operator==(const ReportQueue& a, const ReportQueue& b) {
        return a.events == b.events && a.dropped == b.dropped;
    }

private:
    // Events removed from the head for lack of room since the batch in flight was taken; none while
    // no batch is out. Taking a batch only reads the queue, which is why this may change under a
    // const queue.
    mutable std::optional<std::int64_t> evictedSinceBatch_;
};

// One batch as sent.
struct ReportBody {
    AppFacts app;
    std::string install;
    std::int64_t dropped = 0;
    std::vector<ReportEvent> events;

    friend bool operator==(const ReportBody&, const ReportBody&) = default;
};

} // namespace pelloro
