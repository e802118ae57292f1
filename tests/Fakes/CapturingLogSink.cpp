/*
 * Copies written lines into a list that tests search or copy out, with one mutex held around each
 * access so writers and readers may be on different threads.
 */
#include "Fakes/CapturingLogSink.h"

namespace pelloro {

CapturingLogSink::Installed CapturingLogSink::install() {
    // The result keeps its own reference to the sink, so captured lines outlive the scope object.
    auto sink = std::make_shared<CapturingLogSink>();
    return Installed{sink, ScopedLogSink(sink)};
}

void CapturingLogSink::write(LogLevel level, std::string_view category, std::string_view message) {
    std::lock_guard lock(mutex_);
    lines_.push_back({level, std::string(category), std::string(message)});
}

std::vector<CapturingLogSink::Line> CapturingLogSink::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

// Level and category must be equal, while `part` is a case-sensitive substring; an empty `part`
// fits any message.
bool CapturingLogSink::contains(LogLevel level, std::string_view category, std::string_view part) const {
    std::lock_guard lock(mutex_);
    for (const auto& line : lines_)
        if (line.level == level && line.category == category && line.message.find(part) != std::string::npos)
            return true;
    return false;
}

bool CapturingLogSink::contains(std::string_view part) const {
    std::lock_guard lock(mutex_);
    for (const auto& line : lines_)
        if (line.message.find(part) != std::string::npos)
            return true;
    return false;
}

void CapturingLogSink::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

} // namespace pelloro
