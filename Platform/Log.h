// The application's log: four channels ("app", "panel", "web", "report") under the subsystem
// "com.pelloro.mac", written at a level.
//
// Every message passes through `Log::redact` first, so an address in a message never carries its query,
// fragment or user name and password: those are where sign-in tokens, tickets and session ids travel,
// and a log is read by people who must not see them.
//
//   Log::web.info("connection back: reloading");
//   Log::report.error("reports not saved: " + describe(error));
//
// Where the lines go is the installed `LogSink`: the process entry installs the system log's sink
// (Platform/Linux/GLibLogSink.h); tests install a capturing one (tests/Fakes/CapturingLogSink.h) with
// `ScopedLogSink`. Until one is installed, lines go to standard error.
//
// Threading: channels may be written from any thread; a sink is called on the writing thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace pelloro {

enum class LogLevel { debug, info, notice, error, fault };

std::string_view logLevelName(LogLevel level);

// Receives every line after redaction. Implementations must be safe to call from any thread.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(LogLevel level, std::string_view category, std::string_view message) = 0;
};

// One category of the log. Cheap to copy; the channels below are the ones the application uses.
class LogChannel {
public:
    constexpr explicit LogChannel(std::string_view category) : category_(category) {}

    std::string_view category() const { return category_; }

    void debug(std::string_view message) const { write(LogLevel::debug, message); }
    void info(std::string_view message) const { write(LogLevel::info, message); }
    void notice(std::string_view message) const { write(LogLevel::notice, message); }
    void error(std::string_view message) const { write(LogLevel::error, message); }
    void fault(std::string_view message) const { write(LogLevel::fault, message); }
    void write(LogLevel level, std::string_view message) const;

private:
    std::string_view category_;
};

namespace Log {

inline constexpr std::string_view subsystem = "com.pelloro.mac";

inline constexpr LogChannel app{"app"};
inline constexpr LogChannel panel{"panel"};
inline constexpr LogChannel web{"web"};
inline constexpr LogChannel report{"report"};

// `message` with every address in it cut down to scheme, host, port and path: the query ("?..."), the
// fragment ("#...") and any user name and password are removed. An address is a run of characters
// without spaces, quotes or angle brackets that starts with "scheme://" or with "pelloro-mac:" (the
// sign-in callback, which carries its token in the query).
std::string redact(std::string_view message);

} // namespace Log

// Installs a sink for the lifetime of this object and puts the previous one back afterwards.
// Scopes must nest (destroyed in the reverse order of creation).
class ScopedLogSink {
public:
    explicit ScopedLogSink(std::shared_ptr<LogSink> sink);
    ~ScopedLogSink();
    ScopedLogSink(const ScopedLogSink&) = delete;
    ScopedLogSink& operator=(const ScopedLogSink&) = delete;

private:
    std::shared_ptr<LogSink> previous_;
};

} // namespace pelloro
