/*
 * Judges one check without keeping state: attempts 0 and 1 may retry, 2 gives up.
 */
#include "PelloroCore/ShowCheck.h"

namespace pelloro::ShowCheck {

Next next(bool visible, std::int64_t attempt) {
    if (visible)
        return Next::done;
    return attempt < retries ? Next::retry : Next::giveUp;
}

} // namespace pelloro::ShowCheck
