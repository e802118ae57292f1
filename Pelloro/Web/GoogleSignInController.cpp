/*
 * Carries one Google sign-in at a time from the browser's launch to the address the web view loads
 * next. A start stores a fresh proof, the page to return to and a timer under a new id, then opens
 * the browser. The launcher's answer, the timer or the browser's callback may each end that wait,
 * and whichever does clears the stored state before reporting. Every ending except replacement by
 * a newer start goes through the same finishing step, which calls the owner's handler.
 */
#include "Pelloro/Web/GoogleSignInController.h"

#include "Platform/Log.h"

namespace pelloro {

GoogleSignInController::GoogleSignInController(Services services, std::string base,
                                               SignIn::RandomBytes random)
    : services_(services), base_(std::move(base)), random_(std::move(random)) {}

void GoogleSignInController::start(std::optional<std::string> from) {
    if (waiting_) {
        Log::web.info("google sign-in started again: the one waiting is dropped");
        waiting_.reset();
    }
    // Worked out before the proof, since the failure path below needs a page to return to as well.
    const auto back = SignIn::returnPath(from, base_);
    const auto proof = SignIn::randomProof(random_);
    if (!proof) {
        services_.reporter.error("google sign-in didn't open",
                                 failure("random", "the system's random source failed"));
        notStarted(back);
        return;
    }
    // Ties the answers below to this sign-in. If sign-in 1 is replaced by 2, a late "didn't open"
    // for 1 finds id 2 waiting and changes nothing.
    const auto id = nextId_++;
    // Stored before the launcher is called, so that an answer given during that call already finds
    // it.
    waiting_ = Waiting{.id = id, .proof = *proof, .back = back, .expiry = {}};
    waiting_->expiry = services_.queue.after(
        waitLimit, weakly(weak_.get(), [id](GoogleSignInController& self) { self.expired(id); }));
    services_.launcher.open(
        SignIn::startAddress(base_, SignIn::state(*proof), back),
        weakly(weak_.get(), [id](GoogleSignInController& self, bool opened) { self.opened(id, opened); }));
}

void GoogleSignInController::opened(std::uint64_t id, bool opened) {
    if (!waiting_ || waiting_->id != id)
        return;
    // Only the browser's launch is settled here; the sign-in keeps waiting, with its timer, for
    // the callback.
    if (opened) {
        services_.reporter.step("google sign-in started");
        return;
    }
    // Copied out first, because the reset destroys the string.
    const auto back = waiting_->back;
    waiting_.reset();
    services_.reporter.error("google sign-in didn't open");
    notStarted(back);
}

void GoogleSignInController::expired(std::uint64_t id) {
    if (!waiting_ || waiting_->id != id)
        return;
    const auto back = waiting_->back;
    waiting_.reset();
    // No cancel comes back from a browser, and a handler the desktop could not find leaves the browser
    // with an error of its own: the page says the sign-in did not go through rather than wait on.
    Log::web.info("google sign-in expired: the browser never came back");
    services_.reporter.warn("google sign-in failed",
                            failure("sign-in", "the browser did not come back within 10 minutes"));
    notStarted(back);
}

void GoogleSignInController::callback(const std::string& address) {
    if (!SignIn::isCallback(address)) {
        Log::web.notice("not a sign-in callback: " + address);
        return;
    }
    if (!waiting_) {
        // Only a sign-in this run started may finish: anything else could sign the app in to an
        // account of someone else's choosing.
        Log::web.notice("sign-in callback with no sign-in waiting: ignored");
        return;
    }
    // Taken out before anything is reported, so a repeated callback finds nothing waiting, and a
    // handler that starts a new sign-in doesn't have it cleared afterwards.
    const auto sent = std::move(*waiting_);
    waiting_.reset();
    const auto items = SignIn::readCallback(address);
    const auto back = SignIn::appPath(items.back, base_).value_or(sent.back);
    // A token wins even when an error came along; with neither, the code below falls back to
    // "not_started".
    if (items.token) {
        services_.reporter.step("google sign-in handed over");
        finish(SignIn::finishAddress(base_, *items.token, sent.proof, back), back);
        return;
    }
    const auto code = items.error.value_or("not_started");
    services_.reporter.warn("google sign-in refused", std::nullopt, {{"code", code}});
    finish(SignIn::page(base_, back, code), back);
}

ReportError GoogleSignInController::failure(std::string domain, std::string message) {
    return ReportError{
        .domain = std::move(domain), .code = 0, .message = std::move(message), .underlying = {}};
}

void GoogleSignInController::notStarted(const std::string& back) {
    finish(SignIn::page(base_, back, "not_started"), back);
}

void GoogleSignInController::finish(const std::string& address, const std::string& back) {
    // Calls a copy, so the handler may replace onFinish while it runs. The check matters because
    // calling an empty std::function throws.
    auto done = onFinish;
    if (done)
        done(address, SignIn::page(base_, back, std::nullopt));
}

} // namespace pelloro
