// The Welcome screen of the first run: Pelloro lives in the tray now, here is its shortcut (which
// the user may change on the spot), notifications can be turned on, and "Open Pelloro" (Return)
// closes the window and brings up the inbox. Where no tray host runs, it says how to reach the app
// without one; where the shortcut could not be registered, why, and the command a shortcut of the
// desktop's own can run instead.
//
// A pure function of plain values, filled from the model by `FirstRunScreen::of` and drawn anew when
// the shortcut, the notification permission or open at login changes. The footer says Pelloro opens
// at login only when it does; otherwise it says how to have it do so.
//
// Main thread only.
#pragma once

#include "Pelloro/Model/AppModel.h"
#include "Pelloro/Windows/SettingsActions.h"
#include "Pelloro/Windows/ShortcutRecorder.h"
#include "Platform/View/View.h"

#include <functional>
#include <optional>
#include <string>

namespace pelloro {

struct FirstRunScreen {
    // The shortcut card's recorder (its `shortcut` is the current one).
    ShortcutRecorder recorder{};
    NotificationState notifications = NotificationState::notAsked;
    LoginItemState loginItem = LoginItemState::off;
    SettingsActions actions{};
    std::function<void()> openPelloro{};
    bool trayAvailable = true;
    // Why the shortcut doesn't work; none when it does.
    std::optional<std::string> shortcutTaken{};
    // The command that shows or hides the running app's panel.
    std::string toggleCommand{};

    static constexpr double width = 520;

    // The screen for the model as it is now; `openPelloro` is the window host's finish.
    static FirstRunScreen of(AppModel& model, ShortcutRecorder recorder, std::function<void()> openPelloro,
                             std::string toggleCommand = {});

    // The footer's sentence about opening at login and where Settings is.
    static std::string footer(LoginItemState loginItem, bool trayAvailable = true);

    view::View body() const;
};

} // namespace pelloro
