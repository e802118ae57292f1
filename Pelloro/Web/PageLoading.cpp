/*
 * Works out what a failed load leads to and keeps nothing between calls. The retry count comes in
 * with each `Situation`, so the caller must count the retries and go back to zero after a finished
 * load.
 */
#include "Pelloro/Web/PageLoading.h"

#include "PelloroCore/Retry.h"
#include "Platform/Log.h"

namespace pelloro::PageLoading {

Outcome afterFailure(const Situation& situation, std::string_view serviceHost) {
    Outcome outcome;
    // With the network gone every failure is the network's, whatever its error says.
    outcome.offline = situation.kind == LoadError::Kind::offline || !situation.online;
    outcome.page =
        outcome.offline ? AppModel::Page::offline() : AppModel::Page::failed(unavailableMessage(serviceHost));
    outcome.report = situation.retries == 0;
    if (situation.inFront)
        outcome.retryIn = retryDelay(situation.retries);
    return outcome;
}

Seconds retryDelay(std::int64_t retries) {
    // `retries` starts at 0 and the doubling at 1, hence the `+ 1`: 0 gives 5 seconds, 3 gives 40,
    // and 4 would give 80 but is held at 60.
    return Seconds(Retry::doubling(retries + 1, 5, 60));
}

std::string unavailableMessage(std::string_view serviceHost) {
    return std::string(serviceHost) + " isn\u2019t answering right now.";
}

std::string describe(const LoadError& error) {
    return Log::redact(error.description) + " (" + error.domain + " " + std::to_string(error.code) + ")";
}

ReportError reportError(const LoadError& error) {
    return {.domain = error.domain,
            .code = error.code,
            .message = Log::redact(error.description),
            .underlying = std::nullopt};
}

LoadError timedOut() {
    // This kind makes `afterFailure` show the offline page even while the network monitor says
    // online.
    return {.kind = LoadError::Kind::offline,
            .domain = std::string(Retry::urlErrorDomain),
            .code = -1001,
            .description = "The request timed out."};
}

} // namespace pelloro::PageLoading
