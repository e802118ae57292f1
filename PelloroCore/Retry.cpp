#include "PelloroCore/Retry.h"

#include <algorithm>
#include <cmath>

namespace pelloro::Retry {

double doubling(std::int64_t failures, double first, double cap) {
    // Past a few thousand doublings every finite start is beyond any cap, so the exponent is clamped
    // before it reaches ldexp: no overflowing shift, no huge loop.
    auto exponent = std::clamp<std::int64_t>(failures, 1, 4096) - 1;
    return std::min(cap, std::ldexp(first, int(exponent)));
}

double delay(std::int64_t afterFailures) {
    return doubling(afterFailures, 2, 300);
}

bool wasCalledOff(const std::error_code& error) {
    return error.value() == cancelledCode && error.category().name() == urlErrorDomain;
}

bool wasCalledOff(const std::exception& error) {
    if (dynamic_cast<const CancellationError*>(&error))
        return true;
    auto system = dynamic_cast<const std::system_error*>(&error);
    return system && wasCalledOff(system->code());
}

bool wasCalledOff(const std::exception_ptr& error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return wasCalledOff(caught);
    } catch (...) {
    }
    return false;
}

} // namespace pelloro::Retry
