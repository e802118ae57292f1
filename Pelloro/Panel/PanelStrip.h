// The band across the top of the inbox panel, in place of a title bar: the pin that keeps the panel
// open on a click elsewhere, the button that takes it full screen and a More menu at its leading edge,
// the loading line along its top, and behind them an empty area that moves the panel when dragged and
// puts it back in its first place on a double click. In full screen only the loading line stays.
//
// `PanelStripView` is the screen, a pure function of plain values; `PanelStrip` is the thin view that
// reads the model and the stored pin, keeps the loading line's motion and reports the user's choices.
// The drag area itself belongs to the content (Platform/PanelContent.h): it asks `dragPress` what a
// press on it does.
//
//   content.strip().setBody([&strip] { return strip.body(); });
//   strip.onChange = [&] { content.strip().update(); };
//
// Main thread only.
#pragma once

#include "Pelloro/Model/AppModel.h"
#include "Pelloro/Panel/LoadingLine.h"
#include "Pelloro/Services/Reporter.h"
#include "Pelloro/Theme/Palette.h"
#include "Platform/MainQueue.h"
#include "Platform/PanelContent.h"
#include "Platform/SettingsStore.h"
#include "Platform/Subscription.h"
#include "Platform/View/View.h"
#include "Platform/WeakPtr.h"
#include "Platform/Workspace.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelloro {

// One of the strip's small buttons.
struct StripButton {
    std::string symbol{};
    // Lit: drawn darker on a faint dark tile (the pin while it is on).
    bool on = false;
    std::string help{};
    std::string accessibilityLabel{};
    std::optional<std::string> accessibilityValue{};
    std::function<void()> action = [] {};

    // The symbol's size: 13 points for "ellipsis", 11 for the arrows, 12 for the rest.
    static double symbolSize(const std::string& symbol);
    // The tile behind the symbol: faint dark while on, the palette's hover while the pointer is over it.
    static view::Color tile(bool on, bool hovering, const Palette& palette);

    view::View body() const;
};

struct PanelStripView {
    // What a press on the strip's empty part does.
    enum class DragPress { move, putBack, nothing };

    bool keepOpen = false;
    bool fullScreen = false;
    LoadingLine line{};
    // The main queue's clock, which the loading line is drawn against.
    std::function<Seconds()> clock = [] { return Seconds(0); };
    std::function<void()> togglePin = [] {};
    std::function<void()> reload = [] {};
    std::function<void()> openInBrowser = [] {};
    std::function<void()> openSettings = [] {};
    std::function<void(std::string source)> enterFullScreen = [](std::string) {};
    // Pops the More menu up under its button.
    std::function<void(std::vector<MenuRow>)> showMenu = [](std::vector<MenuRow>) {};
    Palette palette = Palette::panel();

    // A double click puts the panel back; a single or a triple click starts a move. In full screen the
    // strip has no drag area.
    static DragPress dragPress(int clicks, bool fullScreen);

    // The pin, the full-screen button and More; none in full screen.
    std::vector<StripButton> buttons() const;
    // Reload, Open in Browser, Enter Full Screen, a separator and Settings…, with the keys the main
    // menu gives the same commands on the app's windows.
    std::vector<MenuRow> moreMenu() const;

    view::View body() const;
};

class PanelStrip {
public:
    struct Services {
        MainQueue& queue;
        SettingsStore& settings;
        Reporter& reporter;
        Workspace& workspace;
        // The service's base address, no trailing "/": Open in Browser opens its inbox.
        std::string serviceBase;
    };

    PanelStrip(AppModel& model, Services services);
    PanelStrip(const PanelStrip&) = delete;
    PanelStrip& operator=(const PanelStrip&) = delete;

    // Where More pops its menu up; set by the content's owner.
    std::function<void(std::vector<MenuRow>)> showMenu = [](std::vector<MenuRow>) {};
    // Something the strip shows changed: its host should draw it anew.
    std::function<void()> onChange = [] {};

    PanelStripView screen() const;
    view::View body() const { return screen().body(); }
    const LoadingLine& line() const { return line_; }

private:
    bool loading() const;
    void follow();
    void changed();

    AppModel& model_;
    Services services_;
    LoadingLine line_;
    bool wasLoading_ = false;
    // Draws the strip once more when the loading line comes to rest, so it stops asking for frames.
    TimerHandle rest_;
    std::vector<Subscription> following_;

    WeakPtrFactory<PanelStrip> weak_{this}; // last
};

} // namespace pelloro
