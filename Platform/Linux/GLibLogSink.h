// The system log's sink: every line goes through GLib's structured log writer with the domain
// "com.pelloro.mac" and the category in the field "PELLORO_CATEGORY", so journald keeps both
// (`journalctl GLIB_DOMAIN=com.pelloro.mac PELLORO_CATEGORY=web`). When standard error is not the
// journal, the category leads the message instead, since GLib's plain-text writer prints only the
// domain and the message. Debug and info lines are shown on standard error only when G_MESSAGES_DEBUG
// names the domain, as for every GLib program.
//
//   ScopedLogSink logging(std::make_shared<GLibLogSink>());   // in main, before anything logs
//
// Threading: GLib's writer is thread-safe; so is this sink.
#pragma once

#include "Platform/Log.h"

namespace pelloro {

class GLibLogSink final : public LogSink {
public:
    GLibLogSink();
    void write(LogLevel level, std::string_view category, std::string_view message) override;

private:
    bool toJournal_ = false;
};

} // namespace pelloro
