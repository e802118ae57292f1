#include "PelloroCore/ReportJson.h"
#include "PelloroCore/ReportQueue.h"

#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

using namespace pelloro;
using nlohmann::json;

namespace {

// Events are told apart by their "n" property: the n-th event ever added.
ReportEvent numbered(int n) {
    using namespace std::chrono;
    return {
        ReportEvent::Level::step, "step", Date{sys_days{year{2026} / 3 / 1}} + seconds{n}, {{"n", n}}, {}};
}

int numberOf(const ReportEvent& event) {
    return int(*event.props.at("n").number());
}

std::vector<int> numbers(const std::vector<ReportEvent>& events) {
    std::vector<int> out;
    for (const auto& event : events)
        out.push_back(numberOf(event));
    return out;
}

std::vector<int> range(int first, int last) {
    std::vector<int> out;
    for (int n = first; n <= last; ++n)
        out.push_back(n);
    return out;
}

// A queue with events first...last added one by one.
ReportQueue filled(int first, int last) {
    ReportQueue queue;
    for (int n = first; n <= last; ++n)
        queue.add(numbered(n));
    return queue;
}

TEST(ReportQueue, StartsEmpty) {
    ReportQueue queue;
    EXPECT_TRUE(queue.events.empty());
    EXPECT_EQ(queue.dropped, 0);
    EXPECT_TRUE(queue.nextBatch().empty());
}

TEST(ReportQueue, KeepsTheNewestThreeHundredAndCountsTheRest) {
    auto queue = filled(1, 300);
    EXPECT_EQ(queue.dropped, 0);
    queue.add(numbered(301));
    EXPECT_EQ(queue.events.size(), 300u);
    EXPECT_EQ(numberOf(queue.events.front()), 2);
    EXPECT_EQ(queue.dropped, 1);
    for (int n = 302; n <= 311; ++n)
        queue.add(numbered(n));
    EXPECT_EQ(queue.dropped, 11);
    EXPECT_EQ(numbers(queue.events), range(12, 311));
}

TEST(ReportQueue, SendsInBatchesOfFifty) {
    auto queue = filled(1, 120);
    EXPECT_EQ(numbers(queue.nextBatch()), range(1, 50));
    EXPECT_EQ(queue.events.size(), 120u) << "taking a batch removes nothing";
    queue.sent(50);
    EXPECT_EQ(numbers(queue.nextBatch()), range(51, 100));
    queue.sent(50);
    EXPECT_EQ(numbers(queue.nextBatch()), range(101, 120));
    queue.sent(20);
    EXPECT_TRUE(queue.events.empty());
}

struct SentCase {
    const char* name;
    int queued;
    std::int64_t count;
    std::size_t left;
};

TEST(ReportQueue, SentRemovesUpToCountAndAlwaysZeroesDropped) {
    const SentCase cases[] = {
        {"more than queued", 30, 80, 0},
        {"zero", 30, 0, 30},
        {"negative", 30, -5, 30},
        {"huge", 30, std::numeric_limits<std::int64_t>::max(), 0},
        {"exact", 50, 50, 0},
    };
    for (const auto& c : cases) {
        auto queue = filled(1, c.queued);
        queue.dropped = 9;
        queue.sent(c.count);
        EXPECT_EQ(queue.events.size(), c.left) << c.name;
        EXPECT_EQ(queue.dropped, 0) << c.name;
    }
}

TEST(ReportQueue, BodyCarriesTheBatchAndDroppedWithoutChangingTheQueue) {
    auto queue = filled(1, 400);
    auto before = queue;
    auto body = json::parse(queue.body({"1.4", "57", "14.5.0"}, "install-1"));
    EXPECT_EQ(queue, before);
    EXPECT_EQ(body["app"], (json{{"version", "1.4"}, {"build", "57"}, {"os", "14.5.0"}}));
    EXPECT_EQ(body["install"], "install-1");
    EXPECT_EQ(body["dropped"], 100);
    ASSERT_EQ(body["events"].size(), 50u);
    EXPECT_EQ(body["events"][0], ReportJson::toJson(numbered(101)));
    EXPECT_EQ(body.size(), 4u);
}

// Offline for a while: the first batch after coming back carries the count, the next ones 0.
TEST(ReportQueue, DroppedGoesOutOnceWithTheFirstBatch) {
    auto queue = filled(1, 400);
    auto first = ReportJson::decode<ReportBody>(queue.body({}, "i"));
    queue.sent(std::int64_t(first.events.size()));
    auto second = ReportJson::decode<ReportBody>(queue.body({}, "i"));
    EXPECT_EQ(first.dropped, 100);
    EXPECT_EQ(second.dropped, 0);
    EXPECT_EQ(numbers(second.events), range(151, 200));
}

TEST(ReportQueue, EventsAddedInFlightWaitBehindTheBatch) {
    auto queue = filled(1, 60);
    auto count = queue.nextBatch().size();
    queue.add(numbered(61));
    queue.sent(std::int64_t(count));
    EXPECT_EQ(numbers(queue.events), range(51, 61));
}

struct InFlightCase {
    const char* name;
    int queued;            // events 1...queued before the batch is taken
    int addedInFlight;     // events added while it is out
    std::vector<int> next; // what the next batch holds after sent
    std::int64_t dropped;  // and what it reports as dropped
};

// The queue overflows while a batch is out: sent must remove only what is left of that batch, and
// the events that went without ever being sent are reported with the next batch.
TEST(ReportQueue, OverflowWhileABatchIsOutNeverLosesNewerEvents) {
    const InFlightCase cases[] = {
        {"no overflow", 250, 40, range(51, 100), 0},
        {"part of the batch evicted", 300, 10, range(51, 100), 0},
        {"whole batch evicted", 300, 50, range(51, 100), 0},
        {"beyond the batch", 300, 60, range(61, 110), 10},
        {"everything replaced", 300, 400, range(401, 450), 350},
        {"small batch, partly evicted", 30, 280, range(31, 80), 0},
        {"small batch, beyond it", 30, 310, range(41, 90), 10},
    };
    for (const auto& c : cases) {
        auto queue = filled(1, c.queued);
        queue.dropped = 0;
        auto count = queue.nextBatch().size();
        for (int n = c.queued + 1; n <= c.queued + c.addedInFlight; ++n)
            queue.add(numbered(n));
        queue.sent(std::int64_t(count));
        auto next = ReportJson::decode<ReportBody>(queue.body({}, "i"));
        EXPECT_EQ(numbers(next.events), c.next) << c.name;
        EXPECT_EQ(next.dropped, c.dropped) << c.name;
    }
}

// Evictions before the batch was taken were already counted in that batch's body.
TEST(ReportQueue, EvictionsBeforeTheBatchDoNotShrinkIt) {
    auto queue = filled(1, 310);
    auto body = ReportJson::decode<ReportBody>(queue.body({}, "i"));
    EXPECT_EQ(body.dropped, 10);
    queue.sent(std::int64_t(body.events.size()));
    EXPECT_EQ(numbers(queue.nextBatch()), range(61, 110));
    EXPECT_EQ(queue.dropped, 0);
}

// A failed post keeps the batch; the next attempt takes a new one and counts afresh.
TEST(ReportQueue, RetakenBatchCountsOnlyItsOwnEvictions) {
    auto queue = filled(1, 300);
    (void)queue.body({}, "i"); // post fails: no sent
    for (int n = 301; n <= 320; ++n)
        queue.add(numbered(n));
    auto retry = ReportJson::decode<ReportBody>(queue.body({}, "i"));
    EXPECT_EQ(numbers(retry.events), range(21, 70));
    EXPECT_EQ(retry.dropped, 20);
    queue.sent(50);
    EXPECT_EQ(numbers(queue.nextBatch()), range(71, 120));
    EXPECT_EQ(queue.dropped, 0);
}

TEST(ReportQueue, DroppedFromAStoredFileNeverOverflows) {
    auto queue = filled(1, 300);
    queue.dropped = std::numeric_limits<std::int64_t>::max() - 1;
    for (int n = 301; n <= 305; ++n)
        queue.add(numbered(n));
    EXPECT_EQ(queue.dropped, std::numeric_limits<std::int64_t>::max());
    queue.dropped = std::numeric_limits<std::int64_t>::min();
    queue.add(numbered(306));
    EXPECT_EQ(queue.dropped, std::numeric_limits<std::int64_t>::min() + 1);
}

// A stored queue longer than the capacity (an edited file) shrinks on the next add.
TEST(ReportQueue, OverlongStoredQueueShrinksOnAdd) {
    ReportQueue queue;
    for (int n = 1; n <= 350; ++n)
        queue.events.push_back(numbered(n));
    queue.add(numbered(351));
    EXPECT_EQ(numbers(queue.events), range(52, 351));
    EXPECT_EQ(queue.dropped, 51);
}

} // namespace
