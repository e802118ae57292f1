// The reports a test looks at: those made since the last `forget`, so a test can drop what its
// setting up reported without a reporter of its own for each step.
//
//   ReportsSince reports(reporter);
//   ...set up...
//   reports.forget();
//   controller.act();
//   EXPECT_EQ(reports.names(), std::vector<std::string>{"opened"});
#pragma once

#include "Pelloro/Services/Reporter.h"

#include <string>
#include <vector>

namespace pelloro {

class ReportsSince {
public:
    explicit ReportsSince(const Reporter& reporter) : reporter_(reporter) {}

    void forget() { seen_ = reporter_.queue().events.size(); }

    std::vector<ReportEvent> events() const {
        const auto& all = reporter_.queue().events;
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(seen_, all.size())), all.end()};
    }
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& event : events())
            result.push_back(event.name);
        return result;
    }

private:
    const Reporter& reporter_;
    std::size_t seen_ = 0;
};

} // namespace pelloro
