// The app's full-screen mode: the full-screen controller that moves the panel's content into a window
// of its own, asks the window manager for full screen, and brings the content back into a new panel
// when full screen ends.
//
// A trip. `enter` takes the content from the panel into a new window at the panel's frame (or its
// placement when it is hidden), shows it in the taskbar and the app switcher, and asks for full screen
// on the next turn; the "will enter" look (ordinary title bar, strip down to its loading line, no page
// inset) is put on at that request, since X11 says nothing before it happens. The window manager's
// answer moves the flow (PelloroCore/FullScreenFlow.h) on. `leave` asks the window manager to leave;
// once it has, the app waits for the desktop to settle (`settleWait`) and puts the content into a new
// panel, shown again unless the trip ended with Ctrl+W or the close button.
//
// Refusals and watchdogs. A window manager that refuses full screen gets one more try in a new window
// after the desktop settles; after the second refusal the panel comes back. Each request arms a
// watchdog (`watchdog`): an entry that has not even begun by then is given up like a refusal; an entry
// that began, or a leave, that has not finished after a second period is given up too, and the content
// goes back into a new panel ("full screen stuck"). A window given up on is deaf from then on: a late
// "did enter" of it changes nothing, so the panel can always be shown again.
//
// While full screen is up, the model's `fullScreenInFront` follows whether the app has the focus with
// its window on the workspace in front; coming to the front clears `newMail` and reloads a page that
// is offline or failed, leaving it tells the web controller the page is hidden.
//
// Reports: "full screen entered", "full screen didn't open", "full screen left" (also on quitting while
// not floating, with the source "quit"), "full screen shown", "full screen stuck". Times in full screen
// are on the main queue's clock, which counts through sleep.
//
// Made once at launch, beside the panel controller it borrows from. Main thread only.
#pragma once

#include "Pelloro/Model/AppModel.h"
#include "Pelloro/Panel/FullScreenController.h"
#include "Pelloro/Panel/InboxPanel.h"
#include "Pelloro/Services/Reporter.h"
#include "Pelloro/Web/WebController.h"
#include "PelloroCore/FullScreenFlow.h"
#include "Platform/FullScreenWindow.h"
#include "Platform/MainQueue.h"
#include "Platform/Spaces.h"
#include "Platform/WeakPtr.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelloro {

class InboxFullScreen final : public FullScreenController {
public:
    struct Services {
        MainQueue& queue;
        Reporter& reporter;
        Spaces& spaces;
        std::function<std::unique_ptr<FullScreenWindow>()> makeWindow;
    };

    static constexpr Seconds watchdog{6};
    // The settle wait: at least `settleFirst`, done once `settleQuiet` passed without a workspace
    // switch, polling every `settlePoll`, and over `settleLongest` after it began whatever happens.
    static constexpr Seconds settleFirst{0.4};
    static constexpr Seconds settleQuiet{0.3};
    static constexpr Seconds settlePoll{0.05};
    static constexpr Seconds settleLongest{1.5};
    // A refusal within this long after a workspace switch is reported as "spaceChanging".
    static constexpr Seconds spaceChanging{1.5};
    static constexpr Seconds keepPanelKey{1};

    InboxFullScreen(AppModel& model, WebController& web, InboxPanel& panel, Services services);
    InboxFullScreen(const InboxFullScreen&) = delete;
    InboxFullScreen& operator=(const InboxFullScreen&) = delete;

    void enter(const std::string& source) override;
    void leave(const std::string& source, bool showPanel) override;
    void bringForward(const std::string& source, UserTime time) override;
    void quitting() override;
    FullScreenFlow::Mode mode() const override { return flow_.mode; }
    bool settling() const override { return settling_; }
    WeakPtr<FullScreenController> asWeak() const override { return asController_.get(); }

    const FullScreenFlow& flow() const { return flow_; }

    // When the settle wait that began at `start` looks again, seen at `now` with the last workspace
    // switch at `lastSpaceChange`: none when the desktop has settled.
    static std::optional<Seconds> settleAgainAt(Seconds start, Seconds now,
                                                std::optional<Seconds> lastSpaceChange);
    // Minutes with one decimal (half away from zero) of the whole milliseconds between the two.
    static double minutesIn(std::optional<Seconds> enteredAt, Seconds now);

private:
    using Then = std::function<void(InboxFullScreen&)>;

    void goIn(const Rect& frame, const std::string& source);
    void wire(FullScreenWindow& window, std::uint64_t id);
    static void deafen(FullScreenWindow& window);
    // Window ids tell a window's late callbacks from the current window's.
    bool isCurrent(std::uint64_t id) const { return window_ && id == windowId_; }
    void willEnter();
    void didEnter(std::uint64_t id);
    void didFailToEnter(std::uint64_t id);
    void didExit(std::uint64_t id);
    void tryAgain(std::uint64_t refused, std::string source);
    void backToPanel(std::function<bool(InboxFullScreen&)> showPanel);
    void swapToPanel(bool showPanel);
    void fullScreenLook(bool on);
    void followFront();
    void watch();
    void stuck(FullScreenFlow::Mode mode, bool second);
    void settle(Seconds start, TimerHandle& wait, Then then);
    void retire();
    Seconds now() const { return services_.queue.now(); }

    FullScreenFlow flow_;
    AppModel& model_;
    WebController& web_;
    InboxPanel& panel_;
    Services services_;
    std::unique_ptr<FullScreenWindow> window_;
    std::uint64_t windowId_ = 0;
    // Windows retired from their own callbacks; destroyed on the next turn.
    std::vector<std::unique_ptr<FullScreenWindow>> retired_;
    std::optional<Seconds> enteredAt_;
    std::optional<Seconds> lastSpaceChange_;
    bool settling_ = false;
    TimerHandle watchdog_;
    TimerHandle retryWait_;
    TimerHandle returnWait_;

    // The panel's link to this controller, through the interface it holds.
    WeakPtrFactory<FullScreenController> asController_{this};
    WeakPtrFactory<InboxFullScreen> weak_{this}; // last
};

} // namespace pelloro
