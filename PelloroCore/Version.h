// Dotted versions and build numbers, read from text by one rule.
//
// The running system's version (the kernel's release), the update feed's minimum system version and
// the bundle's build number all arrive as text; they are read here and nowhere else, so that a
// version compares the same wherever it comes from.
//
// Two readings of a piece. What the system reports (`read`, `number`): a piece counts as the number
// its leading decimal digits spell, so "6.1.0-18-amd64" is 6.1.0 and "6.9-rc1" is 6.9.0, the way
// kernel releases and their pre-releases are written. What the update feed announces (`readWhole`,
// `wholeNumber`): a piece counts only when it is a whole number throughout, so "14.6beta" is 14.0.0;
// the feed's minimum is written for the releases the maker knows, and a piece it cannot read must not
// hold an update back on a letter.
//
// In both, a sign is not part of a version: a piece that does not start with a digit ("+5", "-3",
// "rc1", "") counts as 0, as does one whose number does not fit in 64 bits. Empty pieces are skipped
// ("14..2" is 14.2.0), pieces after the third are ignored and missing ones are 0. Reading odd text as
// 0 errs towards updating: an odd minimum never holds an update back, and an odd running build is
// replaced by the well-formed one the feed offers.
//
//   Version::read("6.1.0-18-amd64") < Version{6, 2, 0}   // true
//   Version::readWhole("14.6beta")                       // 14.0.0
//   Version::number("57")                                // 57, a build number
//
// Pure; any thread.
#pragma once

#include <compare>
#include <cstdint>
#include <string_view>

namespace pelloro {

struct Version {
    std::int64_t major = 0;
    std::int64_t minor = 0;
    std::int64_t patch = 0;

    // The first three pieces of a dotted version the system reports.
    static Version read(std::string_view text);
    // One piece of a version; a build number is read as one piece.
    static std::int64_t number(std::string_view piece);

    // The first three pieces of a dotted version the update feed announces.
    static Version readWhole(std::string_view text);
    // One piece of such a version: 0 unless every character is a decimal digit.
    static std::int64_t wholeNumber(std::string_view piece);

    friend auto operator<=>(const Version&, const Version&) = default;
};

} // namespace pelloro
