// The words the update rows share: the time since the last check, the sentence for a version that
// must be installed by hand, and the download's percentage.
//
//   UpdateWords::checked(lastCheck, now);   // "Checked 5 minutes ago", "Checked yesterday"
//   UpdateWords::percent(0.42);             // "42%" (in the user's language: "42 %" in German)
//
// Times and percentages are ICU's, in the user's locale (the process's default, from the
// environment) unless a test names another; a relative time uses the named forms ("yesterday",
// "last week") where the language has them. Pure functions; any thread.
#pragma once

#include "PelloroCore/InternetDate.h"
#include "Platform/MainQueue.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pelloro::UpdateWords {

// "Version " + `version` + what the copy can do about it: download it and drag it to Applications, or
// wait until it is in Applications.
std::string manual(std::string_view version, bool inApplications);

// "Checked just now" under a minute (a check later than `now` included), else "Checked " and the
// relative time in `locale` (empty: the user's).
std::string checked(Date checked, Date now, const std::string& locale = {});

// `progress` clamped (`clamped`) as a whole percentage in `locale` (empty: the user's).
std::string percent(double progress, const std::string& locale = {});

// A download's progress as the views draw it: 0 at or below 0 (or not a number), at most 1.
double clamped(double progress);

// The largest whole unit of a time of at least a minute, as the relative time names it.
struct Elapsed {
    enum class Unit { minute, hour, day, week, month, year };
    std::int64_t count = 0;
    Unit unit = Unit::minute;
    friend bool operator==(const Elapsed&, const Elapsed&) = default;
};
Elapsed elapsed(Seconds since);

// How long from `now` until the calendar's next whole minute, when the rows' time words change; a
// full minute when `now` is on one.
Seconds untilNextMinute(Date now);

} // namespace pelloro::UpdateWords
