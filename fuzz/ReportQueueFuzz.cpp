// The stored report queue is outside input: whatever the file holds must read, or fail to read,
// without harm, and a queue that reads must survive a round of the reporter's work and read back
// unchanged.
//
// Input: one byte of events to add (times two), one signed byte for the count passed to sent, then
// the queue file's text.
#include "PelloroCore/ReportJson.h"
#include "PelloroCore/ReportQueue.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace pelloro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    int adds = data[0] * 2;
    auto count = std::int64_t(static_cast<int8_t>(data[1]));
    std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

    ReportQueue queue;
    try {
        queue = ReportJson::decode<ReportQueue>(text);
    } catch (const ReportJson::Error&) {
        return 0;
    }

    auto batch = queue.nextBatch();
    for (int i = 0; i < adds; ++i)
        queue.add(
            {ReportEvent::Level::warn, "fuzz", Date{}, {{"i", i}, {"odd", std::nan("")}}, std::nullopt});
    if (adds > 0 && queue.events.size() > ReportQueue::capacity)
        std::abort();

    auto body = ReportJson::decode<ReportBody>(queue.body({"1.0", "1", "14.5.0"}, "fuzz"));
    if (body.dropped != queue.dropped || body.events.size() > ReportQueue::batchSize)
        std::abort();

    auto before = queue.events.size();
    queue.sent(count == 0 ? std::int64_t(batch.size()) : count);
    if (queue.events.size() > before || queue.dropped < 0)
        std::abort();

    // Written and read again, the queue is the same, NaN properties aside (they come back as text).
    auto text2 = ReportJson::encode(queue);
    auto again = ReportJson::decode<ReportQueue>(text2);
    if (again.events.size() != queue.events.size() || again.dropped != queue.dropped ||
        ReportJson::encode(again) != text2)
        std::abort();
    return 0;
}
