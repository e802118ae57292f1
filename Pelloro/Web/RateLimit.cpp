/*
 * Keeps, for each name, when it last passed and how many calls were refused since; a refusal
 * leaves that time alone, so steady repetition still passes once per gap.
 */
#include "Pelloro/Web/RateLimit.h"

namespace pelloro {

std::optional<std::int64_t> RateLimit::pass(std::string_view name, Seconds now) {
    const auto found = last_.find(name);
    if (found == last_.end()) {
        last_.emplace(std::string(name), Last{now, 0});
        return 0;
    }
    if (now - found->second.at < gap_) {
        found->second.heldBack += 1;
        return std::nullopt;
    }
    const auto heldBack = found->second.heldBack;
    found->second = {now, 0};
    return heldBack;
}

} // namespace pelloro
