// The Settings screen: on one column, the global shortcut, open at login and the tray icon, the state
// of new-mail notifications with what repairs it, the update row, the move into Applications when the
// app runs from elsewhere, and Quit when the tray icon is hidden or no tray host shows it.
//
// A pure function of plain values: the window host fills them from the model (`SettingsScreen::of`)
// and draws the screen anew whenever one of the fields it reads changes, so rows, notes and switches
// follow the model while the window is open. The switches and buttons never change the screen
// themselves: they call the actions, and the model's changes come back.
//
//   SettingsScreen::of(model, {.version = "1.4 (57)", .recorder = ..., .now = queue.wallNow()}).body()
//
// Main thread only.
#pragma once

#include "Pelloro/Model/AppModel.h"
#include "Pelloro/Theme/InlineNote.h"
#include "Pelloro/Windows/MoveToApplicationsScreen.h"
#include "Pelloro/Windows/SettingsActions.h"
#include "Pelloro/Windows/ShortcutRecorder.h"
#include "Pelloro/Windows/UpdateViews.h"
#include "Platform/View/View.h"

#include <optional>
#include <string>

namespace pelloro {

struct SettingsScreen {
    // The recorder of the shortcut card (its `shortcut` is the current one).
    ShortcutRecorder recorder{};
    LoginItemState loginItem = LoginItemState::off;
    LoginItemFailure loginItemFailure{};
    bool showInMenuBar = true;
    bool trayAvailable = true;
    // Why the shortcut doesn't work; none when it does.
    std::optional<std::string> shortcutTaken{};
    // The command that shows or hides the running app's panel.
    std::string toggleCommand{};
    NotificationState notifications = NotificationState::notAsked;
    AppModel::Delivery delivery = AppModel::Delivery::signedOut;
    SettingsActions actions{};
    AppModel::Update update{};
    bool inApplications = true;
    // Shown in the update row: "1.4 (57)".
    std::string version{};
    UpdateActions updateActions{};
    MoveToApplicationsScreen::Phase move{};
    Date now{};

    static constexpr double width = 560;

    // What the window host passes besides the model.
    struct Context {
        std::string version;
        ShortcutRecorder recorder;
        Date now;
        std::string toggleCommand{};
    };
    // The screen for the model as it is now; the recorder takes the model's shortcut.
    static SettingsScreen of(AppModel& model, Context context);

    // Whether the open-at-login switch shows on: what the app is registered for.
    static bool loginSwitchOn(LoginItemState state, const LoginItemFailure& failure);
    // The note under the open-at-login row; none when there is nothing to say.
    static std::optional<InlineNote> loginNote(LoginItemState state, const LoginItemFailure& failure,
                                               bool inApplications, const SettingsActions& actions);

    view::View body() const;
};

} // namespace pelloro
