// What the page can make the app write (reports, log lines) passes here first, so that a page that
// repeats itself is heard once a while and cannot fill the reports or the log.
//
//   RateLimit limit{Seconds(60)};
//   if (const auto left = limit.pass("frame refused", queue.now()))
//       Log::web.notice(line + (*left ? " (" + std::to_string(*left) + " more left out)" : ""));
//
// Names are the app's own, never page text. Main thread only.
#pragma once

#include "Platform/MainQueue.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pelloro {

class RateLimit {
public:
    explicit RateLimit(Seconds gap) : gap_(gap) {}

    // Whether `name` may be written at `now`: it may unless it was within the gap. When it may, how
    // many times it was held back since it was last written.
    std::optional<std::int64_t> pass(std::string_view name, Seconds now);

private:
    struct Last {
        Seconds at;
        std::int64_t heldBack = 0;
    };
    Seconds gap_;
    std::map<std::string, Last, std::less<>> last_;
};

} // namespace pelloro
