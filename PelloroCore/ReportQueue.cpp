#include "PelloroCore/ReportQueue.h"

#include "PelloroCore/ReportJson.h"

#include <algorithm>
#include <limits>

namespace pelloro {
namespace {

// A stored count is outside input and may already sit at the top of the range; `more` is never
// negative, so only the top needs a guard.
std::int64_t plus(std::int64_t count, std::int64_t more) {
    std::int64_t sum = 0;
    return __builtin_add_overflow(count, more, &sum) ? std::numeric_limits<std::int64_t>::max() : sum;
}

} // namespace

void ReportQueue::add(ReportEvent event) {
    events.push_back(std::move(event));
    if (events.size() <= capacity)
        return;
    auto excess = events.size() - capacity;
    events.erase(events.begin(), events.begin() + std::ptrdiff_t(excess));
    dropped = plus(dropped, std::int64_t(excess));
    if (evictedSinceBatch_)
        *evictedSinceBatch_ = plus(*evictedSinceBatch_, std::int64_t(excess));
}

std::vector<ReportEvent> ReportQueue::nextBatch() const {
    evictedSinceBatch_ = 0;
    auto count = std::min(events.size(), batchSize);
    return {events.begin(), events.begin() + std::ptrdiff_t(count)};
}

void ReportQueue::sent(std::int64_t count) {
    count = std::max<std::int64_t>(count, 0);
    // Events evicted while the batch was out came from its head first; only the rest of the batch is
    // still here, and evictions beyond the batch took events that were never sent.
    auto evicted = evictedSinceBatch_.value_or(0);
    auto evictedFromBatch = std::min(count, evicted);
    auto removed = std::min<std::uint64_t>(std::uint64_t(count - evictedFromBatch), events.size());
    events.erase(events.begin(), events.begin() + std::ptrdiff_t(removed));
    dropped = evicted - evictedFromBatch;
    evictedSinceBatch_.reset();
}

std::string ReportQueue::body(const AppFacts& app, const std::string& install) const {
    return ReportJson::encode(ReportBody{app, install, dropped, nextBatch()});
}

} // namespace pelloro
