/*
 * Runs one floating window around the web view: shows and hides it, keeps its place and lends its
 * content to full screen. A toggle or show first goes past the full-screen controller, which may
 * take it over; otherwise `show` places and presents the window, and a timed check and a
 * first-frame callback follow up. `hide` clears `panelVisible` at once while the window stays up
 * until its fade ends, so `fadingOut_` and `panelVisible` are read along with the window's own
 * visibility. Timers and posted steps run on a later turn, so those that act on the panel check
 * its state again first.
 */
#include "Pelloro/Panel/InboxPanel.h"

#include "Pelloro/Model/SettingsKeys.h"
#include "Pelloro/Panel/PageName.h"
#include "Pelloro/Theme/PanelStyle.h"
#include "PelloroCore/PanelPlacement.h"
#include "PelloroCore/ShowCheck.h"
#include "Platform/Log.h"

#include <algorithm>

namespace pelloro {

namespace {

// The shared area of two rectangles, 0 when they are apart or just touch. Both sides are tested
// before multiplying: rectangles apart both ways by 100 give -100 and -100, whose product would
// pass for an overlap of 10000.
double overlap(const Rect& a, const Rect& b) {
    const double width = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
    const double height = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
    return width > 0 && height > 0 ? width * height : 0;
}

} // namespace

InboxPanel::InboxPanel(AppModel& model, WebController& web, Services services)
    : model_(model), web_(web), services_(std::move(services)) {
    window_ = services_.makeWindow({0, 0, defaultSize.width, defaultSize.height});
    // The window comes first because its title bar sets the band: a bar of 28 gives 32, one of 40
    // gives 40. The page's inset and the content view get the same value and have to stay equal.
    band_ = std::max(smallestBand, window_->titleBarHeight());
    web_.setTopInset(band_);
    content_ = std::make_unique<PanelContentView>(model_, services_.makeContent(web_.view()),
                                                  PanelStrip::Services{
                                                      .queue = services_.queue,
                                                      .settings = services_.settings,
                                                      .reporter = services_.reporter,
                                                      .workspace = services_.workspace,
                                                      .serviceBase = services_.serviceBase,
                                                  },
                                                  band_);
    window_->hold(content_->native());
    wire(*window_);
    prepareOnceThePageIsIn();
}

InboxPanel::~InboxPanel() {
    window_.reset();
    retired_.clear();
}

void InboxPanel::wire(PanelWindow& window) {
    // The callbacks hold a weak link, not `this`. Each new window has to come through here, since
    // `takeContentBack` replaces the one wired at construction.
    const auto weak = weak_.get();
    window.onCancel = weakly(weak, [](InboxPanel& self) { self.hide("esc"); });
    window.onFullScreen = weakly(weak, [](InboxPanel& self, std::string source) {
        if (auto fullScreen = self.fullScreen_.get())
            fullScreen->enter(source);
    });
    window.onFrameChanged = bindWeak(weak, &InboxPanel::frameChanged);
    window.onResignKey = bindWeak(weak, &InboxPanel::resignedKey);
}

void InboxPanel::setFullScreen(WeakPtr<FullScreenController> fullScreen) {
    fullScreen_ = std::move(fullScreen);
}

// True means full screen has taken the summons, and the caller must return without touching the
// panel: its content is lent out or on its way.
bool InboxPanel::summonedElsewhere(const std::string& source, UserTime time) {
    auto fullScreen = fullScreen_.get();
    if (!fullScreen || !fullScreen->summonsElsewhere())
        return false;
    fullScreen->bringForward(source, time);
    return true;
}

// --- Showing and hiding ----------------------------------------------------------------------------

void InboxPanel::show(const std::string& source, UserTime time, std::optional<Rect> frame) {
    if (summonedElsewhere(source, time))
        return;
    // Set on each show, so a show at the panel's own placement also ends a grace period left over
    // from an earlier framed one.
    keepKeyUntil_ = frame ? std::optional<Seconds>(now() + keepKeyAfterFramedShow) : std::nullopt;
    const bool wasVisible = window_->visible();
    // A window still fading counts as visible, so such a show keeps its frame, reloads nothing and
    // isn't reported as "opened".
    if (fadingOut_) {
        // The panel was on its way out: it stays, fully opaque, rather than ending up invisible but key.
        fadingOut_ = false;
        window_->setAlpha(1);
    }
    if (!wasVisible) {
        suppressSave_ = true;
        window_->setFrame(frame ? *frame : placementFrame());
        suppressSave_ = false;
        // Set before the window is presented: a panel that is to fade in must not flash up opaque
        // first, while a framed one appears at full opacity because no fade follows.
        window_->setAlpha(frame ? 1 : 0);
    }
    window_->present(time);
    confirmOnScreen(source, 0);
    model_.panelVisible.set(true);
    model_.newMail.set(false);
    if (!wasVisible) {
        if (pageNeedsReload(model_.page.get()))
            web_.reload();
        if (!frame)
            window_->fade(1, fadeIn, PanelStyle::showTiming, [] {});
    }
    const bool opened = !wasVisible && !frame;
    const std::uint64_t serial = ++shows_;
    // The serial guards the log line and the report, not the settings write below. If a show takes
    // serial 5 and a hide makes `shows_` 6 before the frame is painted, nothing is logged, but
    // `firstRunDone` is still stored.
    window_->whenPainted(weakly(weak_.get(), [source, started = time.at, opened, serial](InboxPanel& self) {
        // A frame painted after a later show or a hide belongs to that one.
        if (serial == self.shows_) {
            // Counted from the user's action rather than from this call, and cut to whole
            // milliseconds: 0.1876 s is logged as 187.
            const auto ms = static_cast<long long>((self.now() - started).count() * 1000);
            Log::panel.info("shown (" + source + ") in " + std::to_string(ms) + " ms");
            if (opened)
                self.services_.reporter.step(
                    "opened", {{"source", source}, {"ms", ms}, {"page", pageName(self.model_.page.get())}});
        }
        // After the frame: the settings file's first write waits for the disk, and a new user's first
        // show would wait with it.
        SettingsKeys::firstRunDone.write(self.services_.settings, true);
    }));
}

void InboxPanel::toggle(const std::string& source, UserTime time) {
    if (summonedElsewhere(source, time))
        return;
    // All three must hold for a press to hide. A panel that is up without the focus is shown again
    // to get it, and one that is fading out, with `panelVisible` already cleared, is called back.
    if (window_->visible() && window_->key() && model_.panelVisible.get()) {
        hide(source);
        return;
    }
    if (lastHiddenByClickAway_ && now() - *lastHiddenByClickAway_ < clickAwaySwallow) {
        // Forgotten once used, so one hide swallows one press. With a click-away hide at 10.0 s, a
        // toggle at 10.2 s does nothing and another at 10.3 s shows the panel.
        lastHiddenByClickAway_.reset();
        return;
    }
    show(source, time, std::nullopt);
}

void InboxPanel::hide(const std::string& reason) {
    // A panel on its way out is hidden already.
    if (!window_->visible() || fadingOut_)
        return;
    // Cleared before the fade starts, since `fadedOut` reads it to tell a finished hide from one
    // that a show has called off.
    model_.panelVisible.set(false);
    web_.panelHidden();
    ++shows_;
    fadingOut_ = true;
    window_->fade(0, fadeOut, PanelStyle::hideTiming, bindWeak(weak_.get(), &InboxPanel::fadedOut));
    Log::panel.info("hidden (" + reason + ")");
}

void InboxPanel::fadedOut() {
    fadingOut_ = false;
    // A show during the fade has set `panelVisible` again; taking the window off the screen now
    // would undo that show.
    if (model_.panelVisible.get())
        return;
    window_->orderOut();
    // Restored after the window has left the screen, so the panel doesn't flash up opaque at the
    // end of its fade.
    window_->setAlpha(1);
}

// The first showing would make the window's content and lay the page out between the key press and the
// first frame; once the page is in and the launch's work is done, that is done ahead, once.
void InboxPanel::prepareOnceThePageIsIn() {
    pageFollowing_ = model_.page.observe([this] {
        if (model_.page.get().state == AppModel::Page::State::loading)
            return;
        // Any state but loading ends the wait, and dropping the subscription here keeps a later
        // page change from preparing the window again.
        pageFollowing_.reset();
        services_.queue.post(weakly(weak_.get(), [](InboxPanel& self) {
            // The user may have been quicker: a panel already up or fading has had its first show.
            if (self.window_->visible() || self.fadingOut_)
                return;
            self.window_->prepare(self.placementFrame());
            Log::panel.debug("prepared for its first show");
        }));
    });
}

// --- The on-screen check -----------------------------------------------------------------------------

void InboxPanel::confirmOnScreen(const std::string& source, std::int64_t attempt) {
    // `check_` holds one check at a time, so a newer show takes the place of the last one's check.
    // `attempt` is 0 for the show itself and grows by one with each retry.
    check_ = services_.queue.after(
        ShowCheck::delay, weakly(weak_.get(), [source, attempt](InboxPanel& self) {
            PanelWindow& window = *self.window_;
            if (!self.model_.panelVisible.get() || !window.visible())
                return;
            const bool visible = window.onScreen();
            // Gathered before any retry presents the window again, so a report describes the state
            // in which the check was made.
            const ReportProps props{{"source", source},
                                    {"attempt", attempt},
                                    {"active", self.services_.spaces.appActive()},
                                    {"onActiveSpace", window.onActiveSpace()},
                                    {"key", window.key()}};
            switch (ShowCheck::next(visible, attempt)) {
            case ShowCheck::Next::done:
                // A first check that passes is the normal case and stays silent; passing at
                // attempt 1 or later means the window had to be ordered in front again.
                if (attempt >= 1)
                    self.services_.reporter.warn("panel was off screen", std::nullopt, props);
                break;
            case ShowCheck::Next::retry:
                Log::panel.error("shown but not on screen (" + source + "): ordering it in front again");
                window.present({self.now()});
                self.confirmOnScreen(source, attempt + 1);
                break;
            case ShowCheck::Next::giveUp:
                self.services_.reporter.error("panel not on screen", std::nullopt, props);
                break;
            }
        }));
}

// --- Click-away ------------------------------------------------------------------------------------

void InboxPanel::resignedKey() {
    if (auto fullScreen = fullScreen_.get(); fullScreen && fullScreen->summonsElsewhere())
        return;
    // Tested before the pin, so a pinned panel takes the focus back too. That is done on the next
    // turn, and only if the panel is still up and hasn't regained the focus by itself.
    if (keepKeyUntil_ && now() < *keepKeyUntil_) {
        services_.queue.post(weakly(weak_.get(), [](InboxPanel& self) {
            if (self.window_->visible() && !self.window_->key())
                self.window_->present({self.now()});
        }));
        return;
    }
    if (SettingsKeys::panelKeepOpen.read(services_.settings))
        return;
    if (window_->hasSheet())
        return;
    // On the next turn the focus has landed: a menu or dialog of the panel's own keeps it open.
    services_.queue.post(bindWeak(weak_.get(), &InboxPanel::clickAway));
}

void InboxPanel::clickAway() {
    PanelWindow& window = *window_;
    if (!window.visible() || window.key() || window.hasSheet() || window.focusInChild() ||
        !model_.panelVisible.get())
        return;
    // Set on this path alone, so a toggle right after Esc or another kind of hide isn't swallowed.
    lastHiddenByClickAway_ = now();
    hide("click away");
}

// --- Placement ---------------------------------------------------------------------------------------

std::optional<ScreenArea> InboxPanel::screenWithPointer(const std::vector<ScreenArea>& screens,
                                                        std::optional<Point> pointer) {
    // The pointer may be unknown, or match no monitor's frame; both cases fall through to the
    // primary monitor.
    if (pointer)
        for (const auto& screen : screens)
            if (screen.frame.contains(*pointer))
                return screen;
    for (const auto& screen : screens)
        if (screen.primary)
            return screen;
    if (screens.empty())
        return std::nullopt;
    return screens.front();
}

std::optional<ScreenArea> InboxPanel::screenOf(const std::vector<ScreenArea>& screens, const Rect& frame) {
    std::optional<ScreenArea> best;
    // Starting at 0 with a strict comparison leaves out monitors that don't overlap, and a tie
    // keeps the earlier one. On two monitors 1920 wide side by side, a 1040 wide frame at x 1500
    // has 420 on the first and 620 on the second, so the second wins.
    double most = 0;
    for (const auto& screen : screens)
        if (const double area = overlap(screen.frame, frame); area > most) {
            most = area;
            best = screen;
        }
    return best;
}

Rect InboxPanel::placementFrame() const {
    const auto screen = screenWithPointer(services_.screens.screens(), services_.screens.pointer());
    // With no monitor to ask, the default size at the origin is as good as any.
    const Rect visible = screen ? screen->visible : Rect{{0, 0}, defaultSize};
    const auto stored = SettingsKeys::panelPlacement.read(services_.settings);
    // Nothing stored and a stored value that can't be decoded are treated alike: `frameFor` gets
    // no saved placement.
    const auto saved = stored ? PanelPlacement::decode(*stored) : std::nullopt;
    return PanelPlacement::frameFor(saved, visible, defaultSize, PanelWindow::minimumSize);
}

std::optional<Rect> InboxPanel::visibleFrame() const {
    if (!window_->visible())
        return std::nullopt;
    return window_->frame();
}

void InboxPanel::frameChanged() {
    // Each change replaces the pending timer, so a drag that reports a change every 0.1 s is saved
    // once, 0.5 s after the last.
    save_ = services_.queue.after(saveDelay, bindWeak(weak_.get(), &InboxPanel::savePlacement));
}

void InboxPanel::savePlacement() {
    // A place the window system never reported would bring the panel back anywhere, on any desktop.
    if (suppressSave_ || !window_->visible() || !window_->placeKnown())
        return;
    const Rect frame = window_->frame();
    const auto screen = screenOf(services_.screens.screens(), frame);
    // Off every monitor there is no visible area to store with the frame, so the earlier placement
    // stays.
    if (!screen)
        return;
    if (auto encoded = PanelPlacement{frame, screen->visible}.encode())
        SettingsKeys::panelPlacement.write(services_.settings, *encoded);
}

void InboxPanel::putBack() {
    SettingsKeys::panelPlacement.remove(services_.settings);
    const auto screens = services_.screens.screens();
    // The panel's own monitor comes first here, unlike in `placementFrame`, so a panel in view
    // isn't moved to wherever the pointer is.
    auto screen = screenOf(screens, window_->frame());
    if (!screen)
        screen = screenWithPointer(screens, services_.screens.pointer());
    const Rect visible = screen ? screen->visible : Rect{{0, 0}, defaultSize};
    window_->setFrame(PanelPlacement::firstFrame(visible, defaultSize, PanelWindow::minimumSize));
    // Stores the new frame at once for a panel in view. For a hidden one it returns early, the key
    // stays removed, and the next show starts without a saved placement.
    savePlacement();
    services_.reporter.step("panel put back");
}

// --- Lending the content to full screen ---------------------------------------------------------------

PanelContentView& InboxPanel::handContentOver() {
    // Doesn't go through `hide`: there is no fade, and the web controller isn't told the panel is
    // hidden, as the page is moving to another window. `content_` keeps ownership; the caller gets
    // a reference.
    model_.panelVisible.set(false);
    window_->release();
    window_->orderOut();
    fadingOut_ = false;
    window_->setAlpha(1);
    return *content_;
}

void InboxPanel::takeContentBack() {
    std::unique_ptr<PanelWindow> old = std::move(window_);
    // Cut before the window is taken down, so that losing the focus or changing its frame on the
    // way out isn't taken for a click elsewhere or a move by the user.
    old->onCancel = nullptr;
    old->onFullScreen = nullptr;
    old->onFrameChanged = nullptr;
    old->onResignKey = nullptr;
    old->orderOut();
    old->release();
    const Rect frame = old->frame();
    retired_.push_back(std::move(old));
    services_.queue.post(weakly(weak_.get(), [](InboxPanel& self) { self.retired_.clear(); }));

    window_ = services_.makeWindow(frame);
    wire(*window_);
    fadingOut_ = false;
    // The full-screen look and inset are undone before the new window holds the content, so the
    // panel doesn't come up with them.
    content_->setFullScreen(false);
    web_.setTopInset(band_);
    window_->hold(content_->native());
}

} // namespace pelloro
