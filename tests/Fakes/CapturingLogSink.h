// A log sink for tests: keeps every line written while it is installed, so a test can check what was
// logged, at which level and in which category.
//
//   auto log = CapturingLogSink::install();
//   reporter.save();
//   EXPECT_TRUE(log->contains(LogLevel::error, "report", "reports not saved"));
//
// Threading: lines may arrive from any thread.
#pragma once

#include "Platform/Log.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pelloro {

class CapturingLogSink final : public LogSink {
public:
    struct Line {
        LogLevel level;
        std::string category;
        std::string message;
        bool operator==(const Line&) const = default;
    };

    // Captures until the returned object goes; the sink itself stays readable afterwards.
    struct Installed {
        std::shared_ptr<CapturingLogSink> sink;
        ScopedLogSink scope;
        CapturingLogSink* operator->() const { return sink.get(); }
    };
    static Installed install();

    void write(LogLevel level, std::string_view category, std::string_view message) override;

    std::vector<Line> lines() const;
    // Whether some line has this level and category and contains `part` in its message.
    bool contains(LogLevel level, std::string_view category, std::string_view part) const;
    // Whether some line of any level or category contains `part`.
    bool contains(std::string_view part) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

} // namespace pelloro
