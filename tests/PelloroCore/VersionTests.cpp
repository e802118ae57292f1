/*
 * Tests how version text becomes three numbers, major, minor and patch, and how those are ordered.
 * There are two readings: read takes the leading digits of each dotted piece, while readWhole
 * counts a piece only if it is digits throughout. The tests for number and wholeNumber pin the
 * same difference on single pieces. Neither reading reports an error; what can't be read becomes
 * zero.
 */
#include "PelloroCore/Version.h"

#include <gtest/gtest.h>
#include <limits>
#include <ostream>

namespace pelloro {

// GoogleTest finds this by argument-dependent lookup, so it must stay in namespace pelloro and
// outside the unnamed one below. Without it a failed comparison would not print as a dotted
// version.
void PrintTo(const Version& version, std::ostream* out) {
    *out << version.major << "." << version.minor << "." << version.patch;
}

namespace {

constexpr auto highest = std::numeric_limits<std::int64_t>::max();

TEST(Version, APieceIsItsLeadingDigitsAndAnythingElseIsZero) {
    // A sign or a space is not a digit, so it ends the number before it starts. A number too large
    // for int64 gives 0 and is not held at the maximum: 9223372036854775807 is kept, and one more
    // is 0.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"57", 57},
        {"0", 0},
        {"007", 7},
        {"5-rc1", 5},
        {"0-18-amd64", 0},
        {"57a", 57},
        {"+5", 0},
        {"-3", 0},
        {"rc1", 0},
        {" 5", 0},
        {"", 0},
        {"9223372036854775807", highest},
        {"9223372036854775808", 0},
        {"99999999999999999999-rc1", 0},
    };
    for (const auto& [piece, number] : cases)
        EXPECT_EQ(Version::number(piece), number) << '"' << piece << '"';
}

TEST(Version, ADottedVersionIsReadPieceByPiece) {
    // Empty pieces are skipped, so "14..2" is 14 then 2, but an unreadable piece keeps its place
    // as zero, so "+14.6" is 0 then 6. Pieces after the third are ignored.
    const std::pair<const char*, Version> cases[] = {
        {"14.5.1", {14, 5, 1}},
        {"6.1.0-18-amd64", {6, 1, 0}},
        {"6.9-rc1", {6, 9, 0}},
        {"14", {14, 0, 0}},
        {"14..2", {14, 2, 0}},
        {".14.", {14, 0, 0}},
        {"14.5.1.9", {14, 5, 1}},
        {"+14.6", {0, 6, 0}},
        {"14.-1", {14, 0, 0}},
        {"Sonoma", {0, 0, 0}},
        {"", {0, 0, 0}},
        {"...", {0, 0, 0}},
        {"9223372036854775807.1", {highest, 1, 0}},
    };
    for (const auto& [text, version] : cases)
        EXPECT_EQ(Version::read(text), version) << '"' << text << '"';
}

TEST(Version, AFeedPieceCountsOnlyWhenItIsAWholeNumber) {
    const std::pair<const char*, std::int64_t> cases[] = {
        {"57", 57},
        {"007", 7},
        {"6beta", 0},
        {"9-rc1", 0},
        {"57a", 0},
        {"5 ", 0},
        {"+5", 0},
        {"-3", 0},
        {"", 0},
        {"9223372036854775807", highest},
        {"9223372036854775808", 0},
    };
    for (const auto& [piece, number] : cases)
        EXPECT_EQ(Version::wholeNumber(piece), number) << '"' << piece << '"';
}

TEST(Version, AFeedVersionIsReadPieceByPieceWithWholeNumbersOnly) {
    // A piece with a stray letter loses its own number but not its place: "14beta.6" gives {0, 6,
    // 0}. With read, "6.9-rc1" keeps its 9; here it becomes {6, 0, 0}.
    const std::pair<const char*, Version> cases[] = {
        {"14.6beta", {14, 0, 0}},  {"14.6.1b2", {14, 6, 0}}, {"6.9-rc1", {6, 0, 0}},
        {"14beta.6", {0, 6, 0}},   {"14.5.1", {14, 5, 1}},   {"14..2", {14, 2, 0}},
        {"14.5.1.9x", {14, 5, 1}}, {"Sonoma", {0, 0, 0}},
    };
    for (const auto& [text, version] : cases)
        EXPECT_EQ(Version::readWhole(text), version) << '"' << text << '"';
}

TEST(Version, ComparesMajorThenMinorThenPatch) {
    EXPECT_LT((Version{14, 5, 9}), (Version{14, 6, 0}));
    EXPECT_LT((Version{14, 9, 9}), (Version{15, 0, 0}));
    EXPECT_LT((Version{6, 1, 0}), (Version{6, 1, 1}));
    EXPECT_EQ(Version::read("6.1"), Version::read("6.1.0-18-amd64"));
    // These read as {6, 10, 0} and {6, 9, 99}. The minor number decides, so the larger patch has
    // no say.
    EXPECT_GT(Version::read("6.10"), Version::read("6.9.99")) << "pieces compare as numbers, not text";
}

} // namespace
} // namespace pelloro
