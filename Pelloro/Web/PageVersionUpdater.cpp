/*
 * Runs a version check as a chain of callbacks: check() asks the service, answered() reads the
 * reply, pageState() asks the page, and decide() reloads, waits or stops. A reload leaves pending_
 * set until confirm() has compared the version the page now runs with the wanted one; a mismatch
 * can lead through lookAgain() back into decide(). asking_ covers the two questions and pending_
 * the reload, and check() starts nothing while either is set.
 */
#include "Pelloro/Web/PageVersionUpdater.h"

#include "Pelloro/Web/PageLoading.h"
#include "Platform/Log.h"

#include <cmath>

namespace pelloro {

PageVersionUpdater::PageVersionUpdater(Page page, AppModel& model, Services services, Settings settings)
    : page_(std::move(page)), model_(model), services_(services), settings_(std::move(settings)) {
    // Both handles are members, so their callbacks may hold `this`.
    hourly_ =
        services_.queue.every(Seconds(PageUpdate::hourly), [this] { check(PageUpdate::Moment::hourly); });
    wake_ = services_.wake.onWake([this] { check(PageUpdate::Moment::wake); });
}

// Tested before asking and again just before reloading, because the panel can open or the page can
// leave its ready state while the answers are on their way.
bool PageVersionUpdater::quiet() const {
    return !model_.panelVisible.get() && !model_.fullScreenInFront.get() &&
           model_.page.get().state == AppModel::Page::State::ready;
}

void PageVersionUpdater::check(PageUpdate::Moment moment) {
    if (!page_.online() || !quiet() || asking_ || pending_)
        return;
    const auto now = services_.queue.now();
    if (!PageUpdate::shouldAsk(moment, lastAsked_, now))
        return;
    asking_ = true;
    // Stamped when the ask starts, not when it succeeds, so a failed ask also counts as the last
    // one the next time shouldAsk is consulted.
    lastAsked_ = now;
    liveVersion(moment, [this, moment](std::optional<std::string> live) {
        if (!live) {
            asking_ = false;
            return;
        }
        // The page may answer after the updater is gone, so this step holds a weak pointer, while
        // the request before it can capture `this`.
        pageState(weakly(weak_.get(), [moment, live = *live](PageVersionUpdater& self,
                                                             std::optional<PageUpdate::PageState> page) {
            // Cleared before decide() and also when the page gave no state; otherwise no later
            // check could start.
            self.asking_ = false;
            if (page)
                self.decide(*page, live, moment, 0);
        }));
    });
}

void PageVersionUpdater::liveVersion(PageUpdate::Moment moment,
                                     std::function<void(std::optional<std::string>)> answer) {
    HttpRequest request{.method = "GET", .url = settings_.base + "/api/version"};
    request.headers.emplace_back("Cache-Control", "no-cache");
    request.timeout = requestTimeout;
    // The task is a member: its answer never comes once the updater is gone.
    request_ = services_.http.send(std::move(request),
                                   [this, moment, answer = std::move(answer)](HttpResult result) {
                                       answered(moment, std::move(result), answer);
                                   });
}

// Each path calls `answer` exactly once. check() depends on that: an empty answer is what clears
// asking_ after a failure.
void PageVersionUpdater::answered(PageUpdate::Moment moment, HttpResult result,
                                  const std::function<void(std::optional<std::string>)>& answer) {
    const std::string momentText(PageUpdate::rawValue(moment));
    if (const auto* failure = std::get_if<HttpFailure>(&result)) {
        // Having no connection is an ordinary state, so these two kinds go only to the log; other
        // failures go to the reporter.
        if (failure->kind == HttpFailure::Kind::unreachable || failure->kind == HttpFailure::Kind::timedOut) {
            Log::web.info("version check: no connection (" + std::string(rawValue(failure->kind)) + ")");
        } else {
            services_.reporter.warn(
                "version check failed",
                ReportError{.domain = "HttpFailure",
                            .code = 0,
                            .message = std::string(rawValue(failure->kind)) + ": " + failure->message,
                            .underlying = std::nullopt},
                {{"moment", momentText}});
        }
        answer(std::nullopt);
        return;
    }
    const auto& response = std::get<HttpResponse>(result);
    if (response.status != 200) {
        services_.reporter.warn("version check failed", std::nullopt,
                                {{"moment", momentText}, {"status", response.status}});
        answer(std::nullopt);
        return;
    }
    if (auto live = PageUpdate::liveVersion(response.body)) {
        answer(std::move(live));
        return;
    }
    // A deployment without a real version says so; that is no failure.
    if (response.body.find("\"local\"") == std::string::npos)
        services_.reporter.warn("version check failed", std::nullopt,
                                {{"moment", momentText}, {"kind", "body"}, {"bytes", response.body.size()}});
    answer(std::nullopt);
}

void PageVersionUpdater::pageState(std::function<void(std::optional<PageUpdate::PageState>)> answer) {
    if (!settings_.script) {
        services_.reporter.error("page state script missing");
        answer(std::nullopt);
        return;
    }
    // What a page elsewhere (a payment provider's, say) says about being busy means nothing here.
    if (!page_.showsApp()) {
        answer(std::nullopt);
        return;
    }
    page_.view.evaluate(*settings_.script, [weak = weak_.get(),
                                            answer = std::move(answer)](ScriptResult result) {
        // A caller still gets its empty answer when the updater has gone. The reporter is reached
        // through `self`, so this test has to come first.
        auto* self = weak.get();
        if (!self) {
            answer(std::nullopt);
            return;
        }
        if (const auto* error = std::get_if<ScriptError>(&result)) {
            self->services_.reporter.warn("page state unreadable", ReportError{.domain = error->domain,
                                                                               .code = error->code,
                                                                               .message = error->message,
                                                                               .underlying = std::nullopt});
            answer(std::nullopt);
            return;
        }
        auto state = PageUpdate::PageState::fromScriptResult(std::string_view(std::get<std::string>(result)));
        // An unreadable state is reported here and then passed on as none, so callers need no
        // error handling of their own.
        if (!state)
            self->services_.reporter.warn("page state unreadable", std::nullopt, {{"kind", "not an object"}});
        answer(std::move(state));
    });
}

// `tries` counts the reloads already made for `live`: 0 when called from check(), 1 after a first
// reload that did not take.
void PageVersionUpdater::decide(const PageUpdate::PageState& page, const std::string& live,
                                PageUpdate::Moment moment, std::int64_t tries) {
    const auto decision = PageUpdate::decide(page, live);
    switch (decision.kind()) {
    case PageUpdate::Decision::Kind::current:
    case PageUpdate::Decision::Kind::unknown:
        // Forgetting the version lets a later wait for it be reported again.
        waitingFor_.reset();
        return;
    case PageUpdate::Decision::Kind::reload: {
        if (!quiet())
            return;
        const auto from = page.version.value_or("none");
        Log::web.info("loading new version " + live + " (was " + from + ", " +
                      std::string(PageUpdate::rawValue(moment)) + ")");
        // Must come before the reload: weak pointers taken from here on belong to the new attempt,
        // and those of the older one no longer reach the updater.
        reloadAttempt_.invalidate();
        // Stored before page_.reload(), so pageLoaded() finds it however soon the load finishes.
        // The count rises here, from 0 to 1 on the first reload and from 1 to 2 on the second.
        pending_ = Pending{.live = live,
                           .from = from,
                           .moment = moment,
                           .tries = tries + 1,
                           .started = services_.queue.now(),
                           .confirming = false};
        waitingFor_.reset();
        page_.reload();
        return;
    }
    case PageUpdate::Decision::Kind::wait:
        Log::web.info("new version " + live + " waits: " + decision.reason());
        // Repeated checks that find the same version still waiting write a log line each time but
        // report the step once.
        if (waitingFor_ == live)
            return;
        waitingFor_ = live;
        services_.reporter.step("page update waiting", {{"why", decision.reason()}, {"to", live}});
        return;
    }
}

void PageVersionUpdater::pageLoaded() {
    // One confirmation per reload, however many loads finish meanwhile.
    if (!pending_ || pending_->confirming)
        return;
    pending_->confirming = true;
    pageState(bindWeak(reloadAttempt_.get(), &PageVersionUpdater::confirm));
}

void PageVersionUpdater::confirm(std::optional<PageUpdate::PageState> page) {
    if (!pending_)
        return;
    // Without a state there is nothing to compare. The attempt is dropped without another look,
    // which frees check() to start again.
    if (!page) {
        pending_.reset();
        return;
    }
    // A reference into pending_, so each use of it must come before the reset.
    const auto& reload = *pending_;
    const auto elapsed = services_.queue.now() - reload.started;
    const auto ms = static_cast<std::int64_t>(std::floor(elapsed.count() * 1000));
    if (page->version && PageUpdate::same(*page->version, reload.live)) {
        Log::web.info("page updated " + reload.from + " \u2192 " + *page->version);
        services_.reporter.step("page updated", {{"from", reload.from},
                                                 {"to", *page->version},
                                                 {"moment", PageUpdate::rawValue(reload.moment)},
                                                 {"tries", reload.tries},
                                                 {"ms", ms}});
        pending_.reset();
        return;
    }
    // With a limit of two, a first reload (tries 1) gets a second look and a second one (tries 2)
    // falls through to the warning. While the timer runs, pending_ stays set with `confirming`
    // true, so check() starts nothing and further finished loads ask for no new confirmation.
    if (reload.tries < PageUpdate::maxTries) {
        secondLook_ = services_.queue.after(Seconds(PageUpdate::tryAgainAfter),
                                            bindWeak(reloadAttempt_.get(), &PageVersionUpdater::lookAgain));
        return;
    }
    services_.reporter.warn("page update didn't take", std::nullopt,
                            {{"from", reload.from},
                             {"to", reload.live},
                             {"now", page->version.value_or("none")},
                             {"tries", reload.tries}});
    pending_.reset();
}

void PageVersionUpdater::lookAgain() {
    if (!pending_)
        return;
    // Moved out and cleared first, so that neither the early return below nor a page that gives no
    // state leaves a pending_ behind to block later checks.
    const auto reload = std::move(*pending_);
    pending_.reset();
    // Unlike quiet(), this does not require a ready page; decide() tests that before it reloads.
    if (!page_.online() || model_.panelVisible.get() || model_.fullScreenInFront.get())
        return;
    pageState(
        weakly(weak_.get(), [reload](PageVersionUpdater& self, std::optional<PageUpdate::PageState> page) {
            // Goes on with the version wanted before, without asking the service again. Passing on
            // `tries` is what makes the limit hold: 1 comes in, and the next reload is stored as
            // 2.
            if (page)
                self.decide(*page, reload.live, reload.moment, reload.tries);
        }));
}

} // namespace pelloro
