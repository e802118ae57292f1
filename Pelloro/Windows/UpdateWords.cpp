/*
 * Turns times and fractions into the short phrases the update rows show. A past check goes through
 * `elapsed`, which settles on one unit and a whole count, and then through ICU's relative
 * formatter; a progress goes through `clamped` and ICU's number formatter. Both formatters are
 * built per call, and both paths fall back to plain text when ICU reports a failure. Nothing is
 * kept between calls.
 */
#include "Pelloro/Windows/UpdateWords.h"

#include <algorithm>
#include <cmath>
#include <unicode/locid.h>
#include <unicode/measunit.h>
#include <unicode/numberformatter.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

namespace pelloro::UpdateWords {

namespace {

icu::Locale localeNamed(const std::string& name) {
    return name.empty() ? icu::Locale::getDefault() : icu::Locale(name.c_str());
}

URelativeDateTimeUnit icuUnit(Elapsed::Unit unit) {
    switch (unit) {
    case Elapsed::Unit::minute:
        return UDAT_REL_UNIT_MINUTE;
    case Elapsed::Unit::hour:
        return UDAT_REL_UNIT_HOUR;
    case Elapsed::Unit::day:
        return UDAT_REL_UNIT_DAY;
    case Elapsed::Unit::week:
        return UDAT_REL_UNIT_WEEK;
    case Elapsed::Unit::month:
        return UDAT_REL_UNIT_MONTH;
    case Elapsed::Unit::year:
        return UDAT_REL_UNIT_YEAR;
    }
    // Reached only by a value outside the enumeration; with no default label, a compiler can warn
    // about an unhandled unit.
    return UDAT_REL_UNIT_MINUTE;
}

// Only when ICU has no data at all: the words in plain English.
std::string englishAgo(Elapsed since) {
    // Indexed by the enumerator's value, so the order must match `Elapsed::Unit`.
    static constexpr const char* names[] = {"minute", "hour", "day", "week", "month", "year"};
    return std::to_string(since.count) + " " + names[static_cast<int>(since.unit)] +
           (since.count == 1 ? "" : "s") + " ago";
}

} // namespace

std::string manual(std::string_view version, bool inApplications) {
    return "Version " + std::string(version) +
           (inApplications
                ? " is out, but this copy can’t replace itself where it is. Download it and drag it to "
                  "Applications."
                : " is out. It installs itself once Pelloro is in your Applications folder.");
}

Elapsed elapsed(Seconds since) {
    constexpr double minute = 60, hour = 60 * minute, day = 24 * hour;
    // Shorter and negative times count as one minute.
    const double s = std::max(since.count(), minute);
    // The lower limit of 1 matters where a unit's average length exceeds its threshold: 30 days /
    // 30.4375 is 0.99 and 365 days / 365.25 is 0.999, which would floor to "0 months" and "0
    // years".
    auto whole = [](double value) {
        return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor(value)));
    };
    if (s < hour)
        return {whole(s / minute), Elapsed::Unit::minute};
    if (s < day)
        return {whole(s / hour), Elapsed::Unit::hour};
    if (s < 7 * day)
        return {whole(s / day), Elapsed::Unit::day};
    if (s < 30 * day)
        return {whole(s / (7 * day)), Elapsed::Unit::week};
    // 364 days / 30.4375 is 11.96, so this range ends at 11 months, never 12.
    if (s < 365 * day)
        return {whole(s / (30.4375 * day)), Elapsed::Unit::month};
    return {whole(s / (365.25 * day)), Elapsed::Unit::year};
}

std::string checked(Date checked, Date now, const std::string& locale) {
    const Seconds since = now - checked;
    if (since < Seconds(60))
        return "Checked just now";
    const auto amount = elapsed(since);
    UErrorCode status = U_ZERO_ERROR;
    // A new formatter each time: the user may change language while the app runs.
    const icu::RelativeDateTimeFormatter formatter(localeNamed(locale), nullptr, UDAT_STYLE_LONG,
                                                   UDISPCTX_CAPITALIZATION_NONE, status);
    icu::UnicodeString phrase;
    // The negative count means the past: -1 day reads "yesterday", +1 would read "tomorrow".
    formatter.format(-static_cast<double>(amount.count), icuUnit(amount.unit), phrase, status);
    // ICU calls do nothing once `status` holds a failure, so one test covers both making the
    // formatter and formatting.
    if (U_FAILURE(status))
        return "Checked " + englishAgo(amount);
    std::string text;
    phrase.toUTF8String(text);
    return "Checked " + text;
}

double clamped(double progress) {
    // Negated so that NaN, which fails any comparison, also gives 0.
    if (!(progress > 0))
        return 0;
    return std::min(progress, 1.0);
}

std::string percent(double progress, const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    // The percent unit only adds the sign; the scale turns 0.42 into 42 before rounding.
    const auto formatted = icu::number::NumberFormatter::withLocale(localeNamed(locale))
                               .unit(icu::MeasureUnit::getPercent())
                               .scale(icu::number::Scale::powerOfTen(2))
                               .precision(icu::number::Precision::integer())
                               .formatDouble(clamped(progress), status);
    const icu::UnicodeString shown = formatted.toString(status);
    if (U_FAILURE(status))
        return std::to_string(static_cast<int>(std::lround(clamped(progress) * 100))) + "%";
    std::string text;
    shown.toUTF8String(text);
    return text;
}

Seconds untilNextMinute(Date now) {
    // At 10:00:20 this gives 40 seconds; at 10:00:00 it gives 60, never 0, so a timer armed with
    // it cannot fire again at once.
    const auto next = std::chrono::floor<std::chrono::minutes>(now) + std::chrono::minutes(1);
    return next - now;
}

} // namespace pelloro::UpdateWords
