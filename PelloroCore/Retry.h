// The shared back-off of work that keeps trying: the live event connection and the registration of
// this computer as a device. Each caller keeps its own count of failures and asks how long to wait.
//
//   failures += 1;
//   timer = queue.after(Seconds{Retry::delay(failures)}, [weak] { ... });
//
// A failure that only means the work was called off (the owner went away, the request was
// cancelled) is not a reason to try again; `wasCalledOff` tells those apart.
#pragma once

#include <cstdint>
#include <exception>
#include <string_view>
#include <system_error>

namespace pelloro {

// Thrown by work that stops because it was cancelled rather than because it failed.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "the work was cancelled"; }
};

namespace Retry {

// The error domain of URL loading (the HTTP client's std::system_error category is named so) and
// its code for a cancelled request.
inline constexpr std::string_view urlErrorDomain = "NSURLErrorDomain";
inline constexpr int cancelledCode = -999;

// `first` × 2^(n − 1) seconds for n failures (n of 1 or less counts as 1), at most `cap`. Any count
// is safe, however large.
double doubling(std::int64_t failures, double first, double cap);

// 2, 4, 8 … 256 seconds, then 300 for 9 failures and more.
double delay(std::int64_t afterFailures);

// A CancellationError, or a URL-loading error with the cancelled code.
bool wasCalledOff(const std::exception& error);
bool wasCalledOff(const std::error_code& error);
bool wasCalledOff(const std::exception_ptr& error);

} // namespace Retry
} // namespace pelloro
