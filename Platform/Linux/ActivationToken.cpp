/*
 * Holds at most one token in a function-local static: `offer` replaces it, or clears it when given
 * an empty string, and `take` empties it while handing it over.
 */
#include "Platform/Linux/ActivationToken.h"

#include <utility>

namespace pelloro::ActivationToken {
namespace {

std::optional<std::string>& pending() {
    static std::optional<std::string> token;
    return token;
}

} // namespace

void offer(std::string token) {
    if (token.empty())
        pending().reset();
    else
        pending() = std::move(token);
}

std::optional<std::string> take() {
    return std::exchange(pending(), std::nullopt);
}

} // namespace pelloro::ActivationToken
