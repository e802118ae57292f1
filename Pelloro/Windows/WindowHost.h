// The window host: the app's four ordinary windows, Settings, About, Welcome (the first run) and Move
// to Applications, each showing one screen of this folder, drawn from the model and drawn anew when
// the fields it shows change.
//
//   WindowHost windows({.model = model, .windows = screenWindows, ...}, {.version = "1.4 (57)", ...});
//   windows.openSettings();
//
// Settings and About are made on first use and kept: closing hides them, and opening them again shows
// the same window with its screen as the user left it. A Welcome window is made anew on every call and
// replaces the last; each Move window is an offer of its own, with its own way out. Showing a window
// turns the focus rings off, brings it to the front with nothing focused, and checks on the next turn
// that no control took the focus after all (reporting "window opened with a control focused").
//
// The Settings and Welcome screens record new shortcuts (`ShortcutRecording`). Recording never
// outlives its window: hiding or closing the window, or the window losing the focus, ends it, so the
// keys reach the rest of the app again and the global shortcut answers again. The screens with the
// update rows are drawn anew at the start of every minute while they are shown, for the time since
// the last check.
//
// Leaving a Move window (Not Now or closing it) continues the launch once: it reports "move to
// Applications declined" and calls the continuation. While the move runs, neither counts; a window
// closed during the move continues the launch if the move then fails (the failure stays in Settings),
// and not at all when it succeeds, since the app then relaunches from Applications.
//
// Reports: "settings opened" on every openSettings, "first run shown", "first run finished", "move to
// Applications offered" and "... declined" with "from" (where the running copy lives). Stores
// `SettingsKeys::firstRunDone` true whenever the Welcome window opens.
//
// Main thread only.
#pragma once

#include "Pelloro/Model/AppModel.h"
#include "Pelloro/Services/Reporter.h"
#include "Pelloro/Theme/KeyboardNavigation.h"
#include "Pelloro/Windows/ShortcutRecording.h"
#include "Pelloro/Windows/WindowStyle.h"
#include "Pelloro/Windows/Windows.h"
#include "Platform/KeyCatcher.h"
#include "Platform/KeyboardLayout.h"
#include "Platform/MainQueue.h"
#include "Platform/ScreenWindow.h"
#include "Platform/SettingsStore.h"
#include "Platform/Subscription.h"
#include "Platform/WeakPtr.h"
#include "Platform/Workspace.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pelloro {

class WindowHost final : public Windows {
public:
    // Everything here outlives the host.
    struct Services {
        AppModel& model;
        ScreenWindows& windows;
        SettingsStore& settings;
        Reporter& reporter;
        MainQueue& queue;
        KeyboardNavigation& navigation;
        KeyCatcher& keys;
        const KeyboardLayout& layout;
        // Opens About's links.
        Workspace& workspace;
    };

    struct Facts {
        // The version as the screens show it: "1.4 (57)".
        std::string version;
        // Where the running copy lives, as the move reports name it ("downloads", "elsewhere").
        std::string place;
        // The service's base address, and its host name for About's website link.
        std::string site;
        std::string siteName;
        std::string copyright;
        // The command that shows or hides the running copy's panel, for a shortcut of the desktop's own.
        std::string toggleCommand{};
    };

    WindowHost(Services services, Facts facts);
    ~WindowHost() override;
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    void openSettings() override;
    void openAbout() override;
    void openFirstRun(std::function<void()> onFinish) override;
    void openMoveToApplications(std::function<void()> onDeclined) override;

private:
    // One window and what its screen keeps while it lives.
    struct Hosted {
        std::string title;
        std::unique_ptr<ScreenWindow> window;
        // The Settings and Welcome screens' shortcut recording.
        std::unique_ptr<ShortcutRecording> recording;
        // The model fields the screen shows.
        std::vector<Subscription> following;
        // Shows the time since the last update check: drawn anew every minute while shown.
        bool minutely = false;
        TimerHandle minute;

        // For work posted about this window, which may come after it is gone.
        WeakPtrFactory<Hosted> weak{this}; // last
    };

    // A Move window and its own way out.
    struct MoveOffer {
        std::unique_ptr<Hosted> hosted;
        std::function<void()> then;
        bool done = false;
        bool closedWhileMoving = false;
    };
    enum class Leaving { notNow, closed, failedAfterClose };

    // A window of `kind` showing `screen`, which is built anew on every draw; with a shortcut
    // recording when the screen `records`.
    std::unique_ptr<Hosted> make(WindowStyle::Kind kind, bool records,
                                 std::function<view::View(Hosted&)> screen);
    // Gives the screen a shortcut recording that ends with the window.
    void record(Hosted& hosted);
    // The recorder field of the screen's recording as it stands.
    ShortcutRecorder recorderOf(Hosted& hosted) const;
    // Draws the screen anew whenever one of `fields` of the model changes.
    template <class... Fields> void follow(Hosted& hosted, Fields&... fields) {
        (hosted.following.push_back(fields.observe([&hosted] { hosted.window->host().update(); })), ...);
    }
    void show(Hosted& hosted);
    void hide(Hosted& hosted);
    void ended(Hosted& hosted);
    void tickEveryMinute(Hosted& hosted);
    void leave(MoveOffer& offer, Leaving how);

    Services services_;
    Facts facts_;
    std::unique_ptr<Hosted> settings_;
    std::unique_ptr<Hosted> about_;
    std::unique_ptr<Hosted> firstRun_;
    std::vector<std::unique_ptr<MoveOffer>> moves_;
    WeakPtrFactory<WindowHost> weak_{this}; // last
};

} // namespace pelloro
