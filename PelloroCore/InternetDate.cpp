/*
 * Converts between Date values and internet date-time text. Both readers go through parseForm:
 * readDateTime takes fields at fixed positions from the front and reports where it stopped, and
 * readZone must account for everything after that point, so trailing characters make the whole
 * text unreadable. A failure at any step travels up as an empty optional.
 */
#include "PelloroCore/InternetDate.h"

#include <date/date.h>

namespace pelloro::InternetDate {
namespace {

using std::chrono::microseconds;

// Reads exactly `count` ASCII digits at `at`; none on any other character.
std::optional<int> digits(std::string_view text, size_t at, size_t count) {
    if (at + count > text.size())
        return std::nullopt;
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool hasAt(std::string_view text, size_t at, char c) {
    return at < text.size() && text[at] == c;
}

struct Fields {
    Date local;     // the written date and time, before any offset
    size_t end = 0; // where the seconds (and fraction, when allowed) end
};

// "YYYY-MM-DDThh:mm:ss" and, when `fraction` is set, a mandatory ".d+".
std::optional<Fields> readDateTime(std::string_view text, bool fraction) {
    auto y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
    auto h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
    if (!y || !mo || !d || !h || !mi || !s || !hasAt(text, 4, '-') || !hasAt(text, 7, '-') ||
        !hasAt(text, 10, 'T') || !hasAt(text, 13, ':') || !hasAt(text, 16, ':'))
        return std::nullopt;
    date::year_month_day ymd{date::year{*y}, date::month{unsigned(*mo)}, date::day{unsigned(*d)}};
    // A day the calendar lacks, such as 2026-02-30, fails ok() here, before sys_days counts it. A
    // leap second written as 60 is refused too.
    if (!ymd.ok() || *h > 23 || *mi > 59 || *s > 59)
        return std::nullopt;

    Fields fields;
    fields.local = Date{date::sys_days{ymd}} + std::chrono::hours{*h} + std::chrono::minutes{*mi} +
                   std::chrono::seconds{*s};
    fields.end = 19;
    if (fraction) {
        if (!hasAt(text, 19, '.'))
            return std::nullopt;
        size_t at = 20;
        // The first digit is worth 100000 microseconds and each later one a tenth of the one
        // before: ".25" gives 200000 + 50000. After six digits scale is 0, so further digits are
        // consumed but add nothing.
        long long micros = 0, scale = 100000;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            micros += (text[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == 20)
            return std::nullopt;
        fields.local += microseconds{micros};
        fields.end = at;
    }
    return fields;
}

// "Z" or "+hh:mm" / "-hh:mm" filling the rest of the text; answers the offset east of UTC.
std::optional<std::chrono::minutes> readZone(std::string_view rest) {
    if (rest == "Z")
        return std::chrono::minutes{0};
    if (rest.size() != 6 || (rest[0] != '+' && rest[0] != '-') || rest[3] != ':')
        return std::nullopt;
    auto h = digits(rest, 1, 2), m = digits(rest, 4, 2);
    if (!h || !m || *h > 23 || *m > 59)
        return std::nullopt;
    std::chrono::minutes offset{*h * 60 + *m};
    return rest[0] == '-' ? -offset : offset;
}

std::optional<Date> parseForm(std::string_view text, bool fraction) {
    auto fields = readDateTime(text, fraction);
    if (!fields)
        return std::nullopt;
    auto offset = readZone(text.substr(fields->end));
    if (!offset)
        return std::nullopt;
    // Local time runs ahead of UTC by an eastern offset, hence the subtraction: 10:30 at +01:00 is
    // 09:30 UTC.
    return fields->local - *offset;
}

} // namespace

std::string format(Date when) {
    // %S prints decimals for a finer duration, so flooring to seconds is what removes the
    // fraction. Before 1970, floor still goes to the earlier second.
    return date::format("%Y-%m-%dT%H:%M:%SZ", std::chrono::floor<std::chrono::seconds>(when));
}

std::string formatWithFractions(Date when) {
    return date::format("%Y-%m-%dT%H:%M:%SZ", std::chrono::floor<std::chrono::milliseconds>(when));
}

std::optional<Date> parseWholeSeconds(std::string_view text) {
    if (text.size() != 20 || text.back() != 'Z')
        return std::nullopt;
    return parseForm(text, false);
}

std::optional<Date> parse(std::string_view text) {
    // The fraction is mandatory in this first attempt, so text without one fails here and is read
    // again below.
    if (auto withFraction = parseForm(text, true))
        return withFraction;
    return parseForm(text, false);
}

} // namespace pelloro::InternetDate
