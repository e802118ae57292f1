/*
 * Checks the waiting times between attempts and the question whether an error means that the work
 * was called off. The times are tried out to the ends of the 64-bit range, and wasCalledOff gets
 * the same codes as error_code, as system_error and as exception_ptr.
 */
#include "PelloroCore/Retry.h"

#include <gtest/gtest.h>
#include <limits>

using namespace pelloro;

namespace {

TEST(Retry, DelayDoublesFromTwoUpToThreeHundred) {
    // The wait is 2 to the power of failures: 8 gives 256, and 9 would give 512, so the cap of 300
    // applies. Counts below 1 wait like the first failure. From 63 on a 64-bit shift would
    // overflow, and at 1024 a double would.
    const std::pair<std::int64_t, double> cases[] = {
        {std::numeric_limits<std::int64_t>::min(), 2},
        {-1, 2},
        {0, 2},
        {1, 2},
        {2, 4},
        {3, 8},
        {7, 128},
        {8, 256},
        {9, 300},
        {63, 300},
        {64, 300},
        {1024, 300},
        {5'000'000, 300},
        {std::numeric_limits<std::int64_t>::max(), 300},
    };
    for (auto [failures, wait] : cases)
        EXPECT_EQ(Retry::delay(failures), wait) << failures;
}

// The reporter's back-off: one minute doubling to an hour.
TEST(Retry, DoublingServesOtherStartsAndCaps) {
    // The first failure waits the start value itself: 6 gives 60 * 32 = 1920, and 7 would give
    // 3840, above the cap.
    const std::pair<std::int64_t, double> cases[] = {
        {1, 60},   {2, 120},     {6, 1920},
        {7, 3600}, {2000, 3600}, {std::numeric_limits<std::int64_t>::max(), 3600},
    };
    for (auto [failures, wait] : cases)
        EXPECT_EQ(Retry::doubling(failures, 60, 3600), wait) << failures;
}

struct UrlErrorCategory : std::error_category {
    const char* name() const noexcept override { return "NSURLErrorDomain"; }
    std::string message(int) const override { return "url error"; }
};
// Its name begins with the whole name of the category above, so a comparison by prefix would
// wrongly accept it.
struct OtherCategory : std::error_category {
    const char* name() const noexcept override { return "NSURLErrorDomainX"; }
    std::string message(int) const override { return "other"; }
};
const UrlErrorCategory urlErrors;
const OtherCategory otherErrors;

TEST(Retry, OnlyCancellationIsCalledOff) {
    const std::pair<std::error_code, bool> codes[] = {
        {{-999, urlErrors}, true},
        {{-1001, urlErrors}, false},
        {{-1009, urlErrors}, false},
        {{-999, otherErrors}, false},
        {{-999, std::generic_category()}, false},
        {std::make_error_code(std::errc::operation_canceled), false},
    };
    for (const auto& [code, calledOff] : codes) {
        EXPECT_EQ(Retry::wasCalledOff(code), calledOff) << code.category().name() << code.value();
        EXPECT_EQ(Retry::wasCalledOff(std::system_error(code)), calledOff) << code.value();
        EXPECT_EQ(Retry::wasCalledOff(std::make_exception_ptr(std::system_error(code))), calledOff);
    }
    EXPECT_TRUE(Retry::wasCalledOff(CancellationError()));
    EXPECT_TRUE(Retry::wasCalledOff(std::make_exception_ptr(CancellationError())));
    EXPECT_FALSE(Retry::wasCalledOff(std::runtime_error("cancelled")));
    EXPECT_FALSE(Retry::wasCalledOff(std::make_exception_ptr(42)));
    // An empty pointer must not be rethrown, so it needs its own answer.
    EXPECT_FALSE(Retry::wasCalledOff(std::exception_ptr()));
}

} // namespace
