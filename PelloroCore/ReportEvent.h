// One usage step or failure as the reporter records it, waiting in the report queue to be sent.
//
// An event has a level, a short lower-case name chosen by whoever reports it ("launched"), the time
// it was recorded, a few properties and, for warnings and failures, a description of the error.
// Callers write properties as plain literals:
//
//   ReportEvent event{ReportEvent::Level::step, "opened", now, {{"source", "shortcut"}, {"ms", 120}}};
//
// The JSON forms of these records live in ReportJson.h.
#pragma once

#include "PelloroCore/InternetDate.h"

#include <concepts>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

namespace pelloro {

// One property value: text, a number or a boolean. Integers become numbers, as the service reads
// every number the same way.
class ReportValue {
public:
    using Payload = std::variant<std::string, double, bool>;

    ReportValue(std::string text) : payload_(std::move(text)) {}
    ReportValue(std::string_view text) : payload_(std::string(text)) {}
    ReportValue(const char* text) : payload_(std::string(text)) {}
    // Exactly bool: a pointer or a number must never slip into the bool case.
    template <std::same_as<bool> Bool> ReportValue(Bool flag) : payload_(flag) {}
    template <class Number>
    requires(std::integral<Number> || std::floating_point<Number>) &&
        (!std::same_as<Number, bool>)ReportValue(Number number) : payload_(static_cast<double>(number)) {}

    const Payload& payload() const { return payload_; }
    const std::string* string() const { return std::get_if<std::string>(&payload_); }
    const double* number() const { return std::get_if<double>(&payload_); }
    const bool* boolean() const { return std::get_if<bool>(&payload_); }

    // Case and payload; a NaN number equals nothing, itself included.
    friend bool operator==(const ReportValue&, const ReportValue&) = default;

private:
    Payload payload_;
};

using ReportProps = std::map<std::string, ReportValue, std::less<>>;

// An error type of the app whose cases reports tell apart by number, as a std::system_error's are:
// `ReportError::from` takes the code of an exception that is also one of these.
class CodedError {
public:
    virtual ~CodedError() = default;
    virtual std::int64_t code() const noexcept = 0;
};

// The description of a failure attached to a warning or an error event.
//
// Errors carry a domain and a code when they are std::system_error (the category's name is the
// domain), like the URL-loading errors of the HTTP client, or a `CodedError`. An error raised with
// std::throw_with_nested carries the error that caused it, which is kept as one line.
struct ReportError {
    std::string domain;
    std::int64_t code = 0;
    std::string message;
    std::optional<std::string> underlying;

    // Any error: a std::system_error gives its category's name and its code; any other exception
    // gives its type's name as the domain, and its code when it is a `CodedError`, else 0. The
    // description is what() in every case.
    static ReportError from(const std::exception& error);
    static ReportError from(const std::error_code& error);
    // A caught exception of any type; one that is no std::exception reads as an unknown error.
    static ReportError from(const std::exception_ptr& error);

    friend bool operator==(const ReportError&, const ReportError&) = default;
};

struct ReportEvent {
    enum class Level { step, warn, error };

    Level level = Level::step;
    std::string name;
    Date at;
    ReportProps props;
    std::optional<ReportError> error;

    friend bool operator==(const ReportEvent&, const ReportEvent&) = default;

    // "step", "warn", "error": the texts that JSON and the log use.
    static std::string_view rawValue(Level level);
    static std::optional<Level> levelFrom(std::string_view rawValue);

    // Outside text (a feed's, a server's answer, a page's) reaches properties and error texts; each
    // text is cut to `longestText` bytes (where a character starts, with "…" after it) and an event
    // keeps its first `mostProps` properties, so an event stays a few KiB and a full report queue
    // always reads back.
    static constexpr std::size_t longestText = 300;
    static constexpr std::size_t mostProps = 32;
    // `props` and `error` within those limits.
    static ReportProps bounded(ReportProps props);
    static std::optional<ReportError> bounded(std::optional<ReportError> error);
    // `text` cut to `longestText` bytes as above.
    static std::string cut(std::string text);
};

} // namespace pelloro
