// The app's floating inbox panel: the panel controller that shows the panel over whatever is in front
// (on the global shortcut, a click on the tray item, a notification...), hides it again on a click
// elsewhere, on Esc or on a second press, remembers where the user put it, checks after every show that
// it really came on screen, and lends its content to the full-screen window.
//
// Showing. At the saved placement for the monitor under the pointer (PelloroCore/PanelPlacement.h), or
// at the frame it is given; fading in over `fadeIn` unless a frame is given; with the keyboard focus
// on the page for the user's action; the model's `panelVisible` set and `newMail` cleared,
// `SettingsKeys::firstRunDone` stored, and the page reloaded when it is offline or failed. When the first
// frame after the show is painted it logs "shown (SOURCE) in N ms" and, for a panel that was hidden and came
// to its own placement, reports the step "opened" with the source, the milliseconds since the user's action
// and the page state. `ShowCheck::delay` later it checks the panel is on screen, ordering it in front again
// up to `ShowCheck::retries` times ("panel was off screen", "panel not on screen").
//
// Hiding. The model's `panelVisible` goes at once, the web controller hears `panelHidden`, the panel
// fades out over `fadeOut` and then leaves the screen. A show during the fade calls the fade off and
// keeps the panel at full opacity.
//
// A click elsewhere hides the panel, unless it is pinned (`SettingsKeys::panelKeepOpen`), a dialog of its own
// is open or the focus went to one of its own menus, or within a second of a show at a given frame (the
// return from full screen), when it takes the focus back instead. A toggle within `clickAwaySwallow`
// of such a hide does nothing: it was the same click.
//
// The user's moves and resizes are saved, once they settle for `saveDelay` (X11 tells no end of a
// drag), under `SettingsKeys::panelPlacement`; `putBack` forgets them.
//
//   InboxPanel panel(model, web, {.queue = queue, ..., .makeWindow = ..., .makeContent = ...});
//   panel.toggle("shortcut", press);
//
// One panel controller lives as long as the app; its window is made anew each time the content comes
// back from full screen. Main thread only.
#pragma once

#include "Pelloro/Model/AppModel.h"
#include "Pelloro/Panel/FullScreenController.h"
#include "Pelloro/Panel/PanelContentView.h"
#include "Pelloro/Panel/PanelController.h"
#include "Pelloro/Services/Reporter.h"
#include "Pelloro/Web/WebController.h"
#include "Platform/MainQueue.h"
#include "Platform/PanelWindow.h"
#include "Platform/Screens.h"
#include "Platform/SettingsStore.h"
#include "Platform/Spaces.h"
#include "Platform/Subscription.h"
#include "Platform/WeakPtr.h"
#include "Platform/Workspace.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelloro {

class InboxPanel final : public PanelController {
public:
    struct Services {
        MainQueue& queue;
        SettingsStore& settings;
        Reporter& reporter;
        Workspace& workspace;
        Screens& screens;
        Spaces& spaces;
        // Makes a panel window at a frame, hidden.
        std::function<std::unique_ptr<PanelWindow>(Rect frame)> makeWindow;
        // Makes the content around the web view.
        std::function<std::unique_ptr<PanelContent>(NativeView& web)> makeContent;
        // The service's base address, no trailing "/".
        std::string serviceBase;
    };

    static constexpr Size defaultSize{1040, 720};
    static constexpr double smallestBand = 32;
    static constexpr Seconds fadeIn{0.18};
    static constexpr Seconds fadeOut{0.12};
    // After a show at a given frame, losing the focus takes it back instead of hiding.
    static constexpr Seconds keepKeyAfterFramedShow{1};
    static constexpr Seconds clickAwaySwallow{0.35};
    static constexpr Seconds saveDelay{0.5};

    InboxPanel(AppModel& model, WebController& web, Services services);
    ~InboxPanel() override;
    InboxPanel(const InboxPanel&) = delete;
    InboxPanel& operator=(const InboxPanel&) = delete;

    void toggle(const std::string& source, UserTime time) override;
    void show(const std::string& source, UserTime time, std::optional<Rect> frame) override;
    void hide(const std::string& reason) override;
    void putBack() override;
    void setFullScreen(WeakPtr<FullScreenController> fullScreen) override;

    // --- What the full-screen controller borrows ---------------------------------------------------

    // Takes the content out of the panel, which leaves the screen at once: the model's `panelVisible`
    // is cleared, and the panel's opacity is back at 1 for its next show.
    PanelContentView& handContentOver();
    // Puts the content back into a new panel at the old one's frame; the full-screen controller then
    // shows it, or not.
    void takeContentBack();
    // Where a show without a frame puts the panel now.
    Rect placementFrame() const;
    // The panel's frame while it is shown.
    std::optional<Rect> visibleFrame() const;
    double band() const { return band_; }
    void keepKeyUntil(Seconds until) { keepKeyUntil_ = until; }
    PanelContentView& content() { return *content_; }
    PanelWindow& panelWindow() { return *window_; }

    // The first monitor whose frame holds the pointer; else the primary one; else the first.
    static std::optional<ScreenArea> screenWithPointer(const std::vector<ScreenArea>& screens,
                                                       std::optional<Point> pointer);
    // The monitor a window at `frame` is on: the one it overlaps most; none when it overlaps none.
    static std::optional<ScreenArea> screenOf(const std::vector<ScreenArea>& screens, const Rect& frame);

private:
    void wire(PanelWindow& window);
    void confirmOnScreen(const std::string& source, std::int64_t attempt);
    void resignedKey();
    void clickAway();
    void fadedOut();
    void prepareOnceThePageIsIn();
    void frameChanged();
    void savePlacement();
    bool summonedElsewhere(const std::string& source, UserTime time);
    Seconds now() const { return services_.queue.now(); }

    AppModel& model_;
    WebController& web_;
    Services services_;
    double band_ = smallestBand;
    WeakPtr<FullScreenController> fullScreen_;
    // Declared before the window, which borrows it and so must go first.
    std::unique_ptr<PanelContentView> content_;
    std::unique_ptr<PanelWindow> window_;
    // Panels replaced after full screen, destroyed on the next turn (one may be in its own callback).
    std::vector<std::unique_ptr<PanelWindow>> retired_;
    std::optional<Seconds> lastHiddenByClickAway_;
    std::optional<Seconds> keepKeyUntil_;
    bool suppressSave_ = false;
    bool fadingOut_ = false;
    // Counts shows and hides, so that a frame painted later is reported for the show it belongs to.
    std::uint64_t shows_ = 0;
    TimerHandle check_;
    TimerHandle save_;
    Subscription pageFollowing_;

    WeakPtrFactory<InboxPanel> weak_{this}; // last
};

} // namespace pelloro
