/*
 * Makes the app's ordinary windows, ties their redraws to the model and ends their recording and
 * minute timer when they go. `make` builds a window around a screen closure, `follow` subscribes
 * its redraws, and `show` brings it up and starts its timer; `ended` undoes what runs only while
 * it is shown. Settings and About stay in their members for reuse, Welcome is replaced, and Move
 * offers sit in a list until `leave` settles them. Closures hold raw addresses of the
 * heap-allocated `Hosted`, so that object must stay put for as long as its window can call them.
 */
#include "Pelloro/Windows/WindowHost.h"

#include "Pelloro/Model/SettingsKeys.h"
#include "Pelloro/Windows/AboutScreen.h"
#include "Pelloro/Windows/FirstRunScreen.h"
#include "Pelloro/Windows/LateBound.h"
#include "Pelloro/Windows/MoveToApplicationsScreen.h"
#include "Pelloro/Windows/SettingsScreen.h"
#include "Pelloro/Windows/UpdateWords.h"

#include <algorithm>

namespace pelloro {

using Kind = WindowStyle::Kind;

WindowHost::WindowHost(Services services, Facts facts) : services_(services), facts_(std::move(facts)) {}

WindowHost::~WindowHost() = default;

std::unique_ptr<WindowHost::Hosted> WindowHost::make(Kind kind, bool records,
                                                     std::function<view::View(Hosted&)> screen) {
    auto hosted = std::make_unique<Hosted>();
    const auto style = WindowStyle::style(kind);
    hosted->title = style.title;
    hosted->window = services_.windows.make(style);
    // The address stays valid when the owning pointer moves to a member or an offer, so the
    // callbacks below may hold it.
    Hosted* at = hosted.get();
    at->window->onClose = [this, at] { ended(*at); };
    // The recording must exist before the first draw, because `recorderOf` dereferences it.
    if (records)
        record(*at);
    at->window->host().setBody(
        [at, screen = std::move(screen)] { return WindowStyle::content(screen(*at)); });
    return hosted;
}

void WindowHost::record(Hosted& hosted) {
    auto& model = services_.model;
    hosted.recording = std::make_unique<ShortcutRecording>(
        services_.keys, services_.reporter, [&model] { return model.shortcut.get(); },
        lateBound(model, &AppModel::Actions::setShortcut),
        lateBound(model, &AppModel::Actions::pauseShortcut));
    Hosted* at = &hosted;
    hosted.recording->onChange = [at] { at->window->host().update(); };
    // Keys typed anywhere else must reach their window, and the global shortcut must answer again.
    hosted.window->onFocusLost = [at] { at->recording->stop(); };
}

// Only for a window made with `records` true. The returned closures hold the recording's raw
// pointer, so they must not be used after the window is gone.
ShortcutRecorder WindowHost::recorderOf(Hosted& hosted) const {
    ShortcutRecording* recording = hosted.recording.get();
    return {.shortcut = services_.model.shortcut.get(),
            .phase = recording->phase(),
            .layoutName = services_.layout.lookup(),
            .tap = [recording] { recording->tap(); },
            .keep = [recording] { recording->keep(); }};
}

void WindowHost::show(Hosted& hosted) {
    services_.navigation.setActive(false);
    hosted.window->show();
    if (hosted.minutely)
        tickEveryMinute(hosted);
    // A control may still take the focus while the window comes up.
    services_.queue.post(weakly(hosted.weak.get(), [weak = weak_.get()](Hosted& shown) {
        WindowHost* self = weak.get();
        if (!self)
            return;
        shown.window->clearFocus();
        // Asked after the clearing, so this reports only a control that is focused even then.
        if (auto control = shown.window->focusedControl())
            self->services_.reporter.warn("window opened with a control focused", std::nullopt,
                                          {{"window", shown.title}, {"control", *control}});
    }));
}

// Calls `ended` itself, so the clean-up does not depend on `close` running `onClose`.
void WindowHost::hide(Hosted& hosted) {
    hosted.window->close();
    ended(hosted);
}

// Leaves the window and its subscriptions alone: a kept window can be shown again, and `show` then
// starts a new timer.
void WindowHost::ended(Hosted& hosted) {
    if (hosted.recording)
        hosted.recording->stop();
    hosted.minute.cancel();
}

// Each firing arms the next one from the wall clock, so the redraws stay on whole minutes: shown
// at 10:00:20, the window redraws after 40 seconds and then about every 60. `ended` stops the
// chain by cancelling the handle.
void WindowHost::tickEveryMinute(Hosted& hosted) {
    Hosted* at = &hosted;
    hosted.minute =
        services_.queue.after(UpdateWords::untilNextMinute(services_.queue.wallNow()), [this, at] {
            at->window->host().update();
            tickEveryMinute(*at);
        });
}

void WindowHost::openSettings() {
    if (!settings_) {
        settings_ = make(Kind::settings, true, [this](Hosted& hosted) {
            return SettingsScreen::of(services_.model, {.version = facts_.version,
                                                        .recorder = recorderOf(hosted),
                                                        .now = services_.queue.wallNow(),
                                                        .toggleCommand = facts_.toggleCommand})
                .body();
        });
        // Must be set before `show`, which reads it to start the timer.
        settings_->minutely = true;
        auto& m = services_.model;
        // Subscribed only when the window is made; doing it on every opening would add one more
        // redraw per change each time.
        follow(*settings_, m.shortcut, m.shortcutTaken, m.loginItem, m.loginItemFailure, m.showInMenuBar,
               m.trayAvailable, m.notificationPermission, m.delivery, m.update, m.inApplications, m.move);
    }
    show(*settings_);
    services_.reporter.step("settings opened");
}

void WindowHost::openAbout() {
    if (!about_) {
        about_ = make(Kind::about, false, [this](Hosted&) {
            auto& model = services_.model;
            Workspace& workspace = services_.workspace;
            return AboutScreen{.version = facts_.version,
                               .update = model.update.get(),
                               .inApplications = model.inApplications.get(),
                               .actions = UpdateActions::of(model),
                               .now = services_.queue.wallNow(),
                               .site = facts_.site,
                               .siteName = facts_.siteName,
                               .copyright = facts_.copyright,
                               .openURL = [&workspace](std::string address) { workspace.open(address); }}
                .body();
        });
        about_->minutely = true;
        follow(*about_, services_.model.update, services_.model.inApplications);
    }
    show(*about_);
}

void WindowHost::openFirstRun(std::function<void()> onFinish) {
    // Written on opening, not on finishing, so it holds even when the user closes Welcome early.
    // Such a close runs only `ended`, and `onFinish` is not called.
    SettingsKeys::firstRunDone.write(services_.settings, true);
    // Looks up `firstRun_` when pressed, so it hides whichever Welcome window is current.
    auto finish = weakly(weak_.get(), [onFinish = std::move(onFinish)](WindowHost& self) {
        if (self.firstRun_)
            self.hide(*self.firstRun_);
        self.services_.reporter.step("first run finished");
        if (onFinish)
            onFinish();
    });
    auto hosted = make(Kind::firstRun, true, [this, finish](Hosted& at) {
        return FirstRunScreen::of(services_.model, recorderOf(at), finish, facts_.toggleCommand).body();
    });
    auto& m = services_.model;
    follow(*hosted, m.shortcut, m.shortcutTaken, m.trayAvailable, m.notificationPermission, m.loginItem);
    // The last Welcome window goes with its recording; the new one takes its place.
    firstRun_ = std::move(hosted);
    show(*firstRun_);
    services_.reporter.step("first run shown");
}

void WindowHost::openMoveToApplications(std::function<void()> onDeclined) {
    auto offer = std::make_unique<MoveOffer>();
    MoveOffer* at = offer.get();
    // Kept in the offer, so several Move windows each carry their own continuation.
    at->then = std::move(onDeclined);
    auto& model = services_.model;
    at->hosted = make(Kind::move, false, [this, at, &model](Hosted&) {
        return MoveToApplicationsScreen{MoveToApplicationsScreen::phaseOf(model.move.get()),
                                        lateBound(model, &AppModel::Actions::moveToApplications),
                                        [this, at] { leave(*at, Leaving::notNow); }}
            .body();
    });
    Hosted& own = *at->hosted;
    // This window's own registration: leaving another Move window never touches it.
    own.window->onClose = [this, at] { leave(*at, Leaving::closed); };
    // Redraws first, then settles an offer whose window was closed during the move, once that move
    // has failed.
    own.following.push_back(model.move.observe([this, at] {
        at->hosted->window->host().update();
        if (at->closedWhileMoving && services_.model.move.get().state == AppModel::Move::State::failed)
            leave(*at, Leaving::failedAfterClose);
    }));
    moves_.push_back(std::move(offer));
    show(own);
    services_.reporter.step("move to Applications offered", {{"from", facts_.place}});
}

// Settles an offer at most once. Closed during a move, it only sets `closedWhileMoving`; if the
// move then fails, the observer calls back with `failedAfterClose`, and `then` runs without a
// "declined" report. Not Now during a move does nothing.
void WindowHost::leave(MoveOffer& offer, Leaving how) {
    if (offer.done)
        return;
    if (services_.model.move.get().state == AppModel::Move::State::moving) {
        // The window closes, but the launch waits for the move's outcome.
        if (how == Leaving::closed)
            offer.closedWhileMoving = true;
        return;
    }
    // Set before the window is touched, so that a nested call returns at the check above.
    offer.done = true;
    offer.hosted->window->onClose = nullptr;
    // A window the user closed needs only the clean-up; Not Now must also close it.
    if (how == Leaving::closed)
        ended(*offer.hosted);
    else
        hide(*offer.hosted);
    // A failed move is not the user saying no.
    if (how != Leaving::failedAfterClose)
        services_.reporter.step("move to Applications declined", {{"from", facts_.place}});
    // Let go of the offer on the next turn: this may run inside its own window's button.
    services_.queue.post(weakly(weak_.get(), [gone = &offer](WindowHost& self) {
        // Matched by address, so other open offers stay.
        std::erase_if(self.moves_, [gone](const auto& held) { return held.get() == gone; });
    }));
    // The offer is still alive here, because its removal waits for the next turn.
    if (offer.then)
        offer.then();
}

} // namespace pelloro
