// The ISO 8601 internet date-time forms that the app reads and writes.
//
// Two readers exist because two peers write dates differently: the stored report queue is ours and
// always holds whole seconds in UTC ("2026-03-01T09:30:00Z"), while the service may send fractional
// seconds and numeric offsets ("2026-03-01T10:30:00.250+01:00").
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace pelloro {

// Microseconds keep four-digit years of any value representable without overflow.
using Date = std::chrono::sys_time<std::chrono::microseconds>;

namespace InternetDate {

// "YYYY-MM-DDThh:mm:ssZ" in UTC, the fraction dropped (rounded towards the past).
std::string format(Date date);

// "YYYY-MM-DDThh:mm:ss.sssZ" in UTC, milliseconds.
std::string formatWithFractions(Date date);

// Exactly "YYYY-MM-DDThh:mm:ssZ"; anything else (a fraction, an offset, a bad field) is none.
std::optional<Date> parseWholeSeconds(std::string_view text);

// The service's form: with fractional seconds, else without, then "Z" or "+hh:mm"/"-hh:mm".
std::optional<Date> parse(std::string_view text);

} // namespace InternetDate
} // namespace pelloro
