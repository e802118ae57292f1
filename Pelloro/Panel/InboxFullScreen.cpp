/*
 * Moves the page's content between the panel and a full-screen window, with `flow_` holding the
 * mode. `enter` leads to `goIn`, which makes a window and asks for full screen on the next queue
 * turn; the window's reports then arrive in `didEnter`, `didFailToEnter` or `didExit`. The way
 * back goes through `backToPanel`, which waits for the desktop to settle before `swapToPanel`
 * returns the content. Each window has an id, so a late report from an earlier one is ignored, and
 * a watchdog steps in when a report does not come.
 */
#include "Pelloro/Panel/InboxFullScreen.h"

#include "Pelloro/Panel/PageName.h"
#include "Platform/Log.h"

#include <cmath>

namespace pelloro {

namespace {

using Mode = FullScreenFlow::Mode;

} // namespace

InboxFullScreen::InboxFullScreen(AppModel& model, WebController& web, InboxPanel& panel, Services services)
    : model_(model), web_(web), panel_(panel), services_(std::move(services)) {
    // The time stamped here is what `settleAgainAt` measures quiet from, so a space change during
    // a wait can lengthen it.
    services_.spaces.onActiveSpaceChanged = weakly(weak_.get(), [](InboxFullScreen& self) {
        self.lastSpaceChange_ = self.now();
        self.followFront();
    });
}

// --- Pure rules ---------------------------------------------------------------------------------------

std::optional<Seconds> InboxFullScreen::settleAgainAt(Seconds start, Seconds now,
                                                      std::optional<Seconds> lastSpaceChange) {
    // Answers when to look again, or none once settled. The first period is always waited out. The
    // limit is tested before the quiet, so a desktop that keeps changing spaces cannot hold the
    // wait open for ever. Without any space change, quiet counts from `start`.
    if (now - start < settleFirst)
        return start + settleFirst;
    if (now - start >= settleLongest)
        return std::nullopt;
    if (now - lastSpaceChange.value_or(start) >= settleQuiet)
        return std::nullopt;
    return now + settlePoll;
}

// Minutes to one decimal: 100 seconds are 100000 ms, or 1.667 minutes, and come out as 1.7. An
// entry that never completed has no `enteredAt` and gives 0.
double InboxFullScreen::minutesIn(std::optional<Seconds> enteredAt, Seconds now) {
    if (!enteredAt)
        return 0;
    const double milliseconds = std::floor((now - *enteredAt).count() * 1000);
    return std::round(milliseconds / 60000 * 10) / 10;
}

// --- Entering -----------------------------------------------------------------------------------------

void InboxFullScreen::enter(const std::string& source) {
    // During this wait the content is still on its way back to the panel, so a new entry is
    // dropped, not queued.
    if (settling_) {
        Log::panel.debug("full screen from " + source + ": the panel is still coming back");
        return;
    }
    // A request the flow does not take becomes a summons, which `bringForward` drops unless the
    // mode is `fullScreen`.
    if (!flow_.enter(source)) {
        bringForward(source, {now()});
        return;
    }
    // Read before the content is handed over, so the window starts where the panel is, or where it
    // would be placed if it is not visible.
    const Rect frame = panel_.visibleFrame().value_or(panel_.placementFrame());
    panel_.handContentOver();
    goIn(frame, source);
}

// Serves the first attempt and each retry. The content must already be out of its previous holder,
// since the new window takes it here. The fresh id marks reports from earlier windows as stale.
void InboxFullScreen::goIn(const Rect& frame, const std::string& source) {
    window_ = services_.makeWindow();
    const std::uint64_t id = ++windowId_;
    wire(*window_, id);
    window_->setPanelLook(true);
    window_->hold(panel_.content().native());
    window_->setFrame(frame);
    window_->setRegular(true);
    window_->present({now()});
    Log::panel.info("entering full screen (" + source + ")");
    // The window asks for full screen once it is up.
    services_.queue.post(weakly(weak_.get(), [id](InboxFullScreen& self) {
        // The attempt may have ended, or another window taken its place, before this turn came.
        if (self.flow_.mode != Mode::entering || !self.isCurrent(id))
            return;
        self.window_->enterFullScreen();
        self.willEnter();
    }));
    // Started at once, so it also covers the turn before the request is made.
    watch();
}

void InboxFullScreen::wire(FullScreenWindow& window, std::uint64_t id) {
    const auto weak = weak_.get();
    // Cancelling and toggling bring the panel back; closing the window leaves it hidden. These
    // requests carry no id, unlike the reports below, which count only for the window that sent
    // them.
    window.onCancel = weakly(weak, [](InboxFullScreen& self) { self.leave("esc", true); });
    window.onClose =
        weakly(weak, [](InboxFullScreen& self, std::string source) { self.leave(source, false); });
    window.onToggle = weakly(weak, [](InboxFullScreen& self, std::string source) {
        if (self.flow_.mode == Mode::fullScreen)
            self.leave(source, true);
    });
    window.onDidEnter = weakly(weak, [id](InboxFullScreen& self) { self.didEnter(id); });
    window.onDidFailToEnter = weakly(weak, [id](InboxFullScreen& self) { self.didFailToEnter(id); });
    window.onDidExit = weakly(weak, [id](InboxFullScreen& self) { self.didExit(id); });
    // On the next turn the focus has landed wherever it went.
    window.onFocusChanged = weakly(weak, [](InboxFullScreen& self) {
        self.services_.queue.post(bindWeak(self.weak_.get(), &InboxFullScreen::followFront));
    });
}

// Cuts a window off from the flow. One that has been given up on can stay in `window_` through the
// settling wait, and its late events must not start another transition.
void InboxFullScreen::deafen(FullScreenWindow& window) {
    window.onCancel = nullptr;
    window.onClose = nullptr;
    window.onToggle = nullptr;
    window.onDidEnter = nullptr;
    window.onDidFailToEnter = nullptr;
    window.onDidExit = nullptr;
    window.onFocusChanged = nullptr;
}

// X11 announces nothing before a window goes full screen: the look changes at the request.
void InboxFullScreen::willEnter() {
    fullScreenLook(true);
    model_.fullScreenInFront.set(true);
}

void InboxFullScreen::didEnter(std::uint64_t id) {
    // Only the attempt under way counts: a window given up on may still go full screen late.
    if (!isCurrent(id) || flow_.mode != Mode::entering)
        return;
    watchdog_.cancel();
    const std::string source = flow_.didEnter();
    // Time counts from here, not from the request, so `minutesIn` leaves out the entry itself.
    enteredAt_ = now();
    model_.newMail.set(false);
    panel_.content().native().focusPage();
    Log::panel.info("in full screen (" + source + ")");
    services_.reporter.step("full screen entered",
                            {{"source", source}, {"page", pageName(model_.page.get())}});
}

void InboxFullScreen::didFailToEnter(std::uint64_t id) {
    if (!isCurrent(id) || flow_.mode != Mode::entering)
        return;
    watchdog_.cancel();
    // Only reported, to show whether the refusal came during a space change; it does not affect
    // the retry.
    const bool spaceChangingNow = lastSpaceChange_ && now() - *lastSpaceChange_ < spaceChanging;
    const auto refusal = flow_.failedToEnter(true);
    services_.reporter.warn("full screen didn't open", std::nullopt,
                            {{"source", refusal.source},
                             {"attempt", refusal.attempt},
                             {"retry", refusal.retry},
                             {"onActiveSpace", window_->onActiveSpace()},
                             {"spaceChanging", spaceChangingNow}});
    Log::panel.info("full screen refused (try " + std::to_string(refusal.attempt) + ", " +
                    (refusal.retry ? "trying again" : "back to the panel") + ")");
    if (refusal.retry) {
        tryAgain(id, refusal.source);
        return;
    }
    // The window keeps the content until `swapToPanel`, so it is silenced before the wait begins.
    deafen(*window_);
    backToPanel([](InboxFullScreen&) { return true; });
}

void InboxFullScreen::tryAgain(std::uint64_t refused, std::string source) {
    settle(now(), retryWait_, [refused, source](InboxFullScreen& self) {
        // The wait leaves time for the attempt to end or for the content to move elsewhere; either
        // one drops the retry.
        if (self.flow_.mode != Mode::entering || !self.isCurrent(refused) || !self.window_->holds())
            return;
        const Rect frame = self.window_->frame();
        // Undone while `window_` is still the refused window, because `fullScreenLook` acts on
        // that member; `goIn` then starts over with the same frame and a new watchdog.
        self.fullScreenLook(false);
        self.model_.fullScreenInFront.set(false);
        // The content comes out first: it goes on into the next window.
        self.window_->release();
        self.retire();
        self.goIn(frame, source);
    });
}

// --- Leaving ------------------------------------------------------------------------------------------

void InboxFullScreen::leave(const std::string& source, bool showPanel) {
    if (!flow_.leave(source, showPanel))
        return;
    if (!window_)
        return;
    Log::panel.info("leaving full screen (" + source + ")");
    // Only asks the window to leave. The content stays in it until `didExit` reports the end, or
    // until the watchdog gives up.
    window_->leaveFullScreen();
    fullScreenLook(false);
    watch();
}

void InboxFullScreen::didExit(std::uint64_t id) {
    if (!isCurrent(id))
        return;
    if (flow_.mode == Mode::fullScreen) {
        // The window manager took the window out of full screen by itself.
        flow_.willLeave("green button");
        fullScreenLook(false);
    }
    if (flow_.mode != Mode::leaving)
        return;
    watchdog_.cancel();
    // Worked out before `backToPanel` clears `enteredAt_`, so the settling wait is not counted
    // either.
    const double minutes = minutesIn(enteredAt_, now());
    // The flow's `didLeave` runs only after the wait; until then the mode stays `leaving`.
    backToPanel([minutes](InboxFullScreen& self) {
        const auto [source, showPanel] = self.flow_.didLeave();
        Log::panel.info("out of full screen (" + source + ")");
        self.services_.reporter.step("full screen left",
                                     {{"source", source}, {"minutes", minutes}, {"panel", showPanel}});
        return showPanel;
    });
}

// --- Back to the panel --------------------------------------------------------------------------------

void InboxFullScreen::backToPanel(std::function<bool(InboxFullScreen&)> showPanel) {
    model_.fullScreen.set(false);
    model_.fullScreenInFront.set(false);
    enteredAt_.reset();
    // Makes `enter` refuse and `summonsElsewhere()` answer true until the content is back in the
    // panel.
    settling_ = true;
    if (window_)
        window_->setRegular(false);
    settle(now(), returnWait_, [showPanel = std::move(showPanel)](InboxFullScreen& self) {
        // Cleared before the swap, because the panel hands requests to show the inbox back to this
        // controller while `settling` is true. `showPanel(self)` also runs before the swap, and on
        // a normal exit it is what completes the flow.
        self.settling_ = false;
        self.swapToPanel(showPanel(self));
    });
}

void InboxFullScreen::swapToPanel(bool showPanel) {
    if (!window_)
        return;
    // Visibility and frame are read while the window still holds the content. The panel is given
    // the frame only if the window was showing on the active space; otherwise it gets none.
    const bool onScreen = window_->visible() && window_->onActiveSpace();
    const Rect frame = window_->frame();
    window_->release();
    panel_.takeContentBack();
    if (showPanel) {
        panel_.show("full screen", {now()}, onScreen ? std::optional<Rect>(frame) : std::nullopt);
        panel_.keepKeyUntil(now() + keepPanelKey);
    } else {
        // The page is back in a panel that stays hidden, so the web side is told it is out of
        // sight.
        web_.panelHidden();
    }
    retire();
}

void InboxFullScreen::retire() {
    if (!window_)
        return;
    deafen(*window_);
    window_->orderOut();
    // Kept alive until the next queue turn, so that code of the window still on the stack can
    // finish before it is destroyed. `window_` is empty from here on.
    retired_.push_back(std::move(window_));
    services_.queue.post(weakly(weak_.get(), [](InboxFullScreen& self) { self.retired_.clear(); }));
}

void InboxFullScreen::settle(Seconds start, TimerHandle& wait, Then then) {
    // Asked afresh each round with the same `start`, so later space changes count while the
    // overall limit holds. When nothing is left to wait for, `then` runs directly, inside this
    // call.
    const auto next = settleAgainAt(start, now(), lastSpaceChange_);
    if (!next) {
        then(*this);
        return;
    }
    // `wait` is a member, so it lives as long as the closure can run.
    wait = services_.queue.after(
        *next - now(),
        weakly(weak_.get(), [start, &wait, then](InboxFullScreen& self) { self.settle(start, wait, then); }));
}

// --- Looks, the front and the watchdog ----------------------------------------------------------------

void InboxFullScreen::fullScreenLook(bool on) {
    if (window_)
        window_->setPanelLook(!on);
    model_.fullScreen.set(on);
    panel_.content().setFullScreen(on);
    // In full screen the page starts at the very top; in the panel it leaves room for the band.
    web_.setTopInset(on ? 0 : panel_.band());
}

void InboxFullScreen::followFront() {
    if (flow_.mode != Mode::fullScreen || !window_)
        return;
    const bool inFront = services_.spaces.appActive() && window_->onActiveSpace();
    // Focus and space events can both report the same state; stopping here keeps them from
    // repeating the reload or the hidden notice.
    if (inFront == model_.fullScreenInFront.get())
        return;
    model_.fullScreenInFront.set(inFront);
    if (!inFront) {
        // Losing the front counts as hiding the panel, although the mode stays `fullScreen`.
        web_.panelHidden();
        return;
    }
    model_.newMail.set(false);
    if (pageNeedsReload(model_.page.get()))
        web_.reload();
}

void InboxFullScreen::bringForward(const std::string& source, UserTime time) {
    if (flow_.mode != Mode::fullScreen || !window_)
        return;
    // Read before `present`, which may change it; a window already in front is presented again but
    // not reported.
    const bool wasInFront = model_.fullScreenInFront.get();
    window_->present(time);
    if (!wasInFront)
        services_.reporter.step("full screen shown", {{"source", source}});
}

// Remembers the mode and the window it was started for, and does nothing if either has changed by
// the time it fires.
void InboxFullScreen::watch() {
    const Mode taken = flow_.mode;
    const std::uint64_t id = windowId_;
    watchdog_ = services_.queue.after(watchdog, weakly(weak_.get(), [taken, id](InboxFullScreen& self) {
                                          if (self.flow_.mode == taken && self.isCurrent(id))
                                              self.stuck(taken, false);
                                      }));
}

// An entry that never began is given up at once; one that began, or a leave, gets a second period.
void InboxFullScreen::stuck(Mode taken, bool second) {
    const bool moving = window_->isFullScreen();
    const bool giveUp = second || (taken == Mode::entering && !moving);
    services_.reporter.warn(
        "full screen stuck", std::nullopt,
        {{"mode", FullScreenFlow::rawValue(taken)}, {"moving", moving}, {"gaveUp", giveUp}});
    if (!giveUp) {
        const std::uint64_t id = windowId_;
        watchdog_ = services_.queue.after(watchdog, weakly(weak_.get(), [taken, id](InboxFullScreen& self) {
                                              if (self.flow_.mode == taken && self.isCurrent(id))
                                                  self.stuck(taken, true);
                                          }));
        return;
    }
    // The awaited report never came, so the flow is completed by hand. Both results are ignored:
    // there is no retry, and the panel is shown whatever the leave had asked for.
    if (taken == Mode::entering)
        flow_.failedToEnter(false);
    else
        flow_.didLeave();
    deafen(*window_);
    backToPanel([](InboxFullScreen&) { return true; });
}

void InboxFullScreen::quitting() {
    // Also reports an entry still under way, with 0 minutes since `enteredAt_` is not set yet.
    if (flow_.mode == Mode::floating)
        return;
    services_.reporter.step("full screen left",
                            {{"source", "quit"}, {"minutes", minutesIn(enteredAt_, now())}});
}

} // namespace pelloro
