#include "Platform/Linux/GLibLogSink.h"

#include <glib.h>
#include <string>
#include <unistd.h>

namespace pelloro {

namespace {

// Errors and faults must never be G_LOG_LEVEL_ERROR: GLib aborts the process on that level.
GLogLevelFlags glibLevel(LogLevel level) {
    switch (level) {
    case LogLevel::debug:
        return G_LOG_LEVEL_DEBUG;
    case LogLevel::info:
        return G_LOG_LEVEL_INFO;
    case LogLevel::notice:
        return G_LOG_LEVEL_MESSAGE;
    case LogLevel::error:
        return G_LOG_LEVEL_WARNING;
    case LogLevel::fault:
        return G_LOG_LEVEL_CRITICAL;
    }
    return G_LOG_LEVEL_MESSAGE;
}

// syslog priorities, so that the journal files an error as an error and not as a warning.
const char* priority(LogLevel level) {
    switch (level) {
    case LogLevel::debug:
        return "7";
    case LogLevel::info:
        return "6";
    case LogLevel::notice:
        return "5";
    case LogLevel::error:
        return "3";
    case LogLevel::fault:
        return "2";
    }
    return "5";
}

} // namespace

GLibLogSink::GLibLogSink() : toJournal_(g_log_writer_is_journald(STDERR_FILENO) != FALSE) {}

void GLibLogSink::write(LogLevel level, std::string_view category, std::string_view message) {
    const std::string domain(Log::subsystem);
    const std::string categoryText(category);
    const std::string text = toJournal_ ? std::string(message) : categoryText + ": " + std::string(message);
    const GLogField fields[] = {
        {"MESSAGE", text.c_str(), -1},
        {"PRIORITY", priority(level), -1},
        {"GLIB_DOMAIN", domain.c_str(), -1},
        {"PELLORO_CATEGORY", categoryText.c_str(), -1},
    };
    g_log_structured_array(glibLevel(level), fields, G_N_ELEMENTS(fields));
}

} // namespace pelloro
