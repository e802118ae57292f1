/*
 * Turns the model into the Welcome screen in two steps. `of` reads the model's values once into a
 * plain value, so a screen already made doesn't follow later changes and a new one is needed to
 * show them. `body` then stacks a header, the shortcut and notification cards, and a footer beside
 * the closing button, with colours taken from the environment the reader passes in. The
 * notification buttons run closures that reach back to the model when pressed, so the model must
 * outlive the screen.
 */
#include "Pelloro/Windows/FirstRunScreen.h"

#include "Pelloro/Theme/ButtonStyle.h"
#include "Pelloro/Theme/OnChip.h"
#include "Pelloro/Theme/Palette.h"
#include "Pelloro/Theme/RowIcon.h"
#include "Pelloro/Theme/SettingsCard.h"
#include "Pelloro/Theme/SettingsRow.h"
#include "Pelloro/Windows/AppIconImage.h"
#include "Pelloro/Windows/ShortcutCard.h"

namespace pelloro {

using namespace view;

// The recorder, closure and command arrive by value and are moved into the screen.
FirstRunScreen FirstRunScreen::of(AppModel& model, ShortcutRecorder recorder,
                                  std::function<void()> openPelloro, std::string toggleCommand) {
    // Whatever shortcut the passed recorder carries is replaced by the model's current one. This
    // has to come before the recorder is moved from in the return below.
    recorder.shortcut = model.shortcut.get();
    // C++ requires these initializers in the order the fields are declared, so moving a field in
    // the header means moving it here too. A field left out silently keeps its default.
    return {.recorder = std::move(recorder),
            .notifications = notificationState(model.notificationPermission.get()),
            .loginItem = model.loginItem.get(),
            .actions = SettingsActions::of(model),
            .openPelloro = std::move(openPelloro),
            .trayAvailable = model.trayAvailable.get(),
            .shortcutTaken = model.shortcutTaken.get(),
            .toggleCommand = std::move(toggleCommand)};
}

// Joins two independent choices: the login state picks the opening and the tray picks the ending,
// which starts with the space between them. For example, `on` without a tray gives "Pelloro opens
// when you log in. Your desktop shows no tray, so Settings opens when…".
std::string FirstRunScreen::footer(LoginItemState loginItem, bool trayAvailable) {
    std::string opening;
    switch (loginItem) {
    case LoginItemState::on:
        opening = "Pelloro opens when you log in.";
        break;
    case LoginItemState::notInApplications:
        opening = "To have Pelloro open when you log in, move it to Applications from Settings.";
        break;
    // A pending approval or a failed change is no promise of opening at login, so both share the
    // advice for `off`. The details of a failure aren't passed in here.
    case LoginItemState::off:
    case LoginItemState::needsApproval:
    case LoginItemState::failed:
        opening = "To have Pelloro open when you log in, turn on Open at login in Settings.";
        break;
    }
    if (!trayAvailable)
        return opening + " Your desktop shows no tray, so Settings opens when you start Pelloro again from "
                         "your applications menu.";
    return opening + " Settings is in the tray icon’s menu, or opens from your applications menu if you "
                     "hide the icon.";
}

View FirstRunScreen::body() const {
    // The closure keeps its own copy of the screen, because it may run after this value is gone;
    // capturing `this` instead could leave it dangling.
    return reader([screen = *this](const Environment& environment) {
        const auto p = palette(environment);
        const auto small = pelloro::ButtonStyle::Size::small;
        View subtitle;
        View trailing;
        // Each case must set both views, since the card below uses them whatever the state.
        switch (screen.notifications) {
        case NotificationState::notAsked:
            subtitle = text("New mail, with Reply, Done and Mark as Read.");
            trailing = button(text("Turn On"), screen.actions.askForNotifications,
                              pelloro::ButtonStyle{pelloro::ButtonStyle::Kind::primary, small});
            break;
        case NotificationState::on:
            subtitle = text("New mail, with Reply, Done and Mark as Read.");
            trailing = OnChip{"On"};
            break;
        // After a refusal the button leads to the desktop's settings instead of asking again.
        case NotificationState::refused:
            subtitle = text("Turned off in your desktop’s settings. You can turn them on there.");
            trailing = button(text("Open Notification Settings"), screen.actions.openNotificationSettings,
                              pelloro::ButtonStyle{pelloro::ButtonStyle::Kind::secondary, small});
            break;
        }
        View header =
            vstack({AppIconImage{76},
                    text({.string = screen.trayAvailable ? "Pelloro is in your tray" : "Pelloro is running",
                          .font = {20, Weight::semibold},
                          .color = p.text,
                          .tracking = -0.3,
                          .align = TextAlign::center})
                        .padding({8, 0, 0, 0}),
                    text({.string = "Open your inbox over any app with one shortcut.\nSign in "
                                    "once, and new mail comes to you.",
                          .font = {13, Weight::regular},
                          .color = p.secondaryTextOnBackground,
                          .align = TextAlign::center})
                        .padding({6, 0, 0, 0})})
                .padding({0, 32, 24, 32});
        View cards =
            vstack({ShortcutCard{screen.recorder, "Shortcut", "Press it anywhere to show or hide Pelloro.",
                                 "keyboard", screen.shortcutTaken, screen.toggleCommand},
                    View(SettingsCard{{SettingsRow{.title = "Notifications",
                                                   .subtitle = subtitle,
                                                   .leading = RowIcon{"bell"},
                                                   .trailing = trailing}}})
                        .padding({10, 0, 0, 0})})
                .padding(Insets::symmetric(24, 0));
        // The sentence may grow without limit, so it takes the width the button leaves and keeps
        // the button at the far edge.
        View bottom = hstack({text({.string = footer(screen.loginItem, screen.trayAvailable),
                                    .font = {12, Weight::regular},
                                    .color = p.secondaryTextOnBackground})
                                  .frame({.maxWidth = infinity, .alignment = Alignment::leading()}),
                              button(text("Open Pelloro"), screen.openPelloro,
                                     pelloro::ButtonStyle{pelloro::ButtonStyle::Kind::primary,
                                                          pelloro::ButtonStyle::Size::large},
                                     ButtonKey::defaultAction)},
                             {.spacing = 12})
                          .padding({18, 24, 22, 24});
        return vstack({header, cards, bottom})
            .frame({.width = width})
            .background(shape({.fill = p.background}));
    });
}

} // namespace pelloro
