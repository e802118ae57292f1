/*
 * Writes each reported event to the log and then adds it, stamped with the current time, to a
 * queue in memory. The public reporting methods differ in level and log text and share `record`
 * for the queueing. Logging comes first because `record` takes over the properties and the error
 * by move.
 */
#include "Pelloro/Shell/Reporter.h"

#include "Platform/Log.h"

#include <chrono>
#include <sstream>

namespace pelloro {
namespace {

// A number property `ms` of 120 gives {ms: 120}, a string value is put in quotes, and no
// properties give {}.
std::string describe(const ReportProps& props) {
    std::ostringstream text;
    text << '{';
    bool first = true;
    for (const auto& [key, value] : props) {
        text << (first ? "" : ", ") << key << ": ";
        first = false;
        if (auto s = value.string())
            text << '"' << *s << '"';
        else if (auto n = value.number())
            text << *n;
        else if (auto b = value.boolean())
            text << (*b ? "true" : "false");
    }
    text << '}';
    return text.str();
}

} // namespace

Reporter& Reporter::shared() {
    static Reporter reporter;
    return reporter;
}

void Reporter::step(std::string_view name, ReportProps props) {
    Log::report.info("step " + std::string(name) + " " + describe(props));
    record(ReportEvent::Level::step, name, std::nullopt, std::move(props));
}

void Reporter::warn(std::string_view name, std::optional<ReportError> error, ReportProps props) {
    // The properties go to the queue alone; the log line has just the name and the error's
    // message, if there is one.
    Log::report.error(std::string(name) + " " + (error ? error->message : ""));
    record(ReportEvent::Level::warn, name, std::move(error), std::move(props));
}

void Reporter::error(std::string_view name, std::optional<ReportError> error, ReportProps props) {
    Log::report.error(std::string(name) + " " + (error ? error->message : ""));
    record(ReportEvent::Level::error, name, std::move(error), std::move(props));
}

void Reporter::flush(Seconds) {}

void Reporter::resetForTesting() {
    queue_ = ReportQueue{};
}

void Reporter::record(ReportEvent::Level level, std::string_view name, std::optional<ReportError> error,
                      ReportProps props) {
    // Rounds down to whole microseconds: 1.2345678 s past the epoch becomes 1.234567 s.
    auto now = std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
    queue_.add(ReportEvent{level, std::string(name), Date{now.time_since_epoch()}, std::move(props),
                           std::move(error)});
}

} // namespace pelloro
