/*
 * Builds the Settings screen from a snapshot of the model and draws it as one column of labelled
 * cards. `of` copies the model's values and moves in what the caller's context brings; `body` then
 * pushes the sections from top to bottom, so the order of the pushes is the order on screen. The
 * switches and buttons don't change the screen themselves: they call closures that act on the
 * model, and the result appears once a new screen is made. Which rows, notes and buttons exist
 * depends on the state, with the login rules kept apart in `loginSwitchOn` and `loginNote`.
 */
#include "Pelloro/Windows/SettingsScreen.h"

#include "Pelloro/Theme/ButtonStyle.h"
#include "Pelloro/Theme/LinkStyle.h"
#include "Pelloro/Theme/LiveDot.h"
#include "Pelloro/Theme/OnChip.h"
#include "Pelloro/Theme/Palette.h"
#include "Pelloro/Theme/RowIcon.h"
#include "Pelloro/Theme/SectionLabel.h"
#include "Pelloro/Theme/SettingsCard.h"
#include "Pelloro/Theme/SettingsRow.h"
#include "Pelloro/Theme/ToggleStyle.h"
#include "Pelloro/Theme/TurningRing.h"
#include "Pelloro/Windows/ShortcutCard.h"
#include "Pelloro/Windows/Working.h"

namespace pelloro {

using namespace view;
using Delivery = AppModel::Delivery;
using Kind = pelloro::ButtonStyle::Kind;

namespace {

View smallButton(std::string title, std::function<void()> action, Kind kind) {
    return button(text(std::move(title)), std::move(action),
                  pelloro::ButtonStyle{kind, pelloro::ButtonStyle::Size::small});
}

// The title is used twice, as the row's text and as the toggle's own title, so it is copied and
// not moved.
View switchRow(std::string title, std::string subtitle, bool on, std::function<void(bool)> set,
               bool enabled = true) {
    return SettingsRow{.title = title,
                       .subtitle = text(std::move(subtitle)),
                       .trailing =
                           toggle(title, on, std::move(set), pelloro::ToggleStyle{}).disabled(!enabled)};
}

} // namespace

// The context is taken by value so that its parts can be moved out. Each is moved just once, and
// nothing reads it afterwards except `now`.
SettingsScreen SettingsScreen::of(AppModel& model, Context context) {
    SettingsScreen screen;
    screen.recorder = std::move(context.recorder);
    // Must follow the line above, which replaces the whole recorder and would undo it.
    screen.recorder.shortcut = model.shortcut.get();
    screen.loginItem = model.loginItem.get();
    screen.loginItemFailure = model.loginItemFailure.get();
    screen.showInMenuBar = model.showInMenuBar.get();
    screen.trayAvailable = model.trayAvailable.get();
    screen.shortcutTaken = model.shortcutTaken.get();
    screen.toggleCommand = std::move(context.toggleCommand);
    screen.notifications = notificationState(model.notificationPermission.get());
    screen.delivery = model.delivery.get();
    screen.actions = SettingsActions::of(model);
    screen.update = model.update.get();
    screen.inApplications = model.inApplications.get();
    screen.version = std::move(context.version);
    screen.updateActions = UpdateActions::of(model);
    screen.move = MoveToApplicationsScreen::phaseOf(model.move.get());
    screen.now = context.now;
    return screen;
}

// Where the switch stands, which isn't always what was last asked for. A pending approval counts
// as on, because the user has already chosen it and only the desktop's consent is awaited.
bool SettingsScreen::loginSwitchOn(LoginItemState state, const LoginItemFailure& failure) {
    switch (state) {
    case LoginItemState::on:
    case LoginItemState::needsApproval:
        return true;
    // After a failure the switch follows whether the app is registered, not which way the change
    // went. If turning it off failed and `registered` is still true, the switch stays on.
    case LoginItemState::failed:
        return failure.registered;
    case LoginItemState::off:
    case LoginItemState::notInApplications:
        return false;
    }
    return false;
}

// The note under the login switch, or none when the switch alone tells the whole state. Both
// states where the desktop's own list can help carry a button that opens it.
std::optional<InlineNote> SettingsScreen::loginNote(LoginItemState state, const LoginItemFailure& failure,
                                                    bool inApplications, const SettingsActions& actions) {
    // Capturing by reference is fine because this closure runs only inside this call; the button
    // itself receives a copy of the action.
    auto openLoginItems = [&] {
        return smallButton("Open Login Items", actions.openLoginItems, Kind::secondary);
    };
    switch (state) {
    case LoginItemState::on:
    case LoginItemState::off:
        return std::nullopt;
    case LoginItemState::needsApproval:
        return InlineNote{NoteTone::warning,
                          "The desktop is waiting for your approval in its startup applications.",
                          openLoginItems()};
    // The login state and `inApplications` are separate values, so both texts can occur. When the
    // app is outside Applications, the card at the top already offers the move, and this note only
    // says what follows from it. Otherwise that card is absent, and the note has to ask for the
    // move itself.
    case LoginItemState::notInApplications:
        return InlineNote{NoteTone::info,
                          inApplications ? "Move Pelloro to your Applications folder to open it at login."
                                         : "Opens at login once Pelloro is in Applications.",
                          {}};
    // `turningOn` is the direction that was tried, so the advice matches it: add the app by hand,
    // or remove it by hand.
    case LoginItemState::failed:
        return InlineNote{NoteTone::danger,
                          failure.turningOn
                              ? "Couldn’t turn this on. Try again, or add Pelloro to your desktop’s "
                                "startup applications."
                              : "Couldn’t turn this off. Try again, or remove Pelloro from your "
                                "desktop’s startup applications.",
                          openLoginItems()};
    }
    return std::nullopt;
}

View SettingsScreen::body() const {
    return reader([screen = *this](const Environment& environment) {
        const auto p = palette(environment);
        // Refers to the closure's own copy of the screen, so it stays valid for as long as the
        // closure runs.
        const auto& act = screen.actions;
        // Inside this closure the parameter hides the view function `text`.
        auto working = [&](std::string text, View mark) {
            return View(Working{std::move(text), std::move(mark)});
        };
        // A closure and not a stored view, so a ring is made only in the states that show one.
        auto ring = [&] { return View(TurningRing{p.secondaryText, 14}); };
        std::vector<View> column;

        // The section exists only while the app is outside Applications; it leaves no gap or label
        // behind otherwise.
        if (!screen.inApplications) {
            // During a move the ring takes the button's place, so a second move can't be started
            // from this row. After a failure the button returns, with the reason below it.
            const bool moving = screen.move.kind == MoveToApplicationsScreen::Phase::Kind::moving;
            std::vector<View> card{
                SettingsRow{.title = "Not in Applications",
                            .subtitle = text("Pelloro can’t open at login or update itself from here."),
                            .leading = RowIcon{"folder"},
                            .trailing = moving ? working("Moving", ring())
                                               : smallButton("Move to Applications",
                                                             screen.updateActions.move, Kind::primary)}};
            if (screen.move.kind == MoveToApplicationsScreen::Phase::Kind::failed) {
                card.push_back(CardDivider{});
                card.push_back(InlineNote{NoteTone::danger, screen.move.message, {}});
            }
            column.push_back(View(SettingsCard{std::move(card)}).padding({8, 0, 0, 0}));
        }

        column.push_back(SectionLabel{"Shortcut"});
        column.push_back(ShortcutCard{screen.recorder,
                                      "Open Pelloro",
                                      "Shows or hides Pelloro from any app.",
                                      {},
                                      screen.shortcutTaken,
                                      screen.toggleCommand});

        // The switch is disabled only where the app can't be opened at login at all. In the failed
        // and waiting states it stays usable, so the user can try again or change their mind.
        std::vector<View> startup{switchRow(
            "Open at login", "Pelloro starts when you log in, so notifications come from the start.",
            loginSwitchOn(screen.loginItem, screen.loginItemFailure), act.setOpenAtLogin,
            screen.loginItem != LoginItemState::notInApplications)};
        // A divider goes in front of each item after the first, so an optional note brings its own
        // and none is left over when there is no note.
        if (auto note = loginNote(screen.loginItem, screen.loginItemFailure, screen.inApplications, act)) {
            startup.push_back(CardDivider{});
            startup.push_back(*note);
        }
        startup.push_back(CardDivider{});
        startup.push_back(switchRow("Show in the tray",
                                    "A click on its icon opens your inbox; a right-click shows the menu.",
                                    screen.showInMenuBar, act.setShowInMenuBar));
        // The ending shared by both notes below. It starts with a space to follow their last
        // sentence: if the shortcut displays as "Ctrl+Space", the note ends "…from your
        // applications menu. Ctrl+Space still opens your inbox." It is empty when the shortcut is
        // taken, as the promise would then be false.
        const std::string shortcutOpens =
            screen.shortcutTaken ? std::string()
                                 : " " + screen.recorder.shortcut.display(screen.recorder.layoutName) +
                                       " still opens your inbox.";
        // The missing tray is tested first, so at most one note appears. With no tray and the
        // switch off, the user reads about the tray, since turning the switch on wouldn't bring
        // the icon back.
        if (!screen.trayAvailable) {
            startup.push_back(CardDivider{});
            startup.push_back(
                InlineNote{NoteTone::info,
                           "Your desktop shows no tray, so the icon can’t show. To come back to "
                           "Settings, start Pelloro again from your applications menu." +
                               shortcutOpens,
                           {}});
        } else if (!screen.showInMenuBar) {
            startup.push_back(CardDivider{});
            startup.push_back(InlineNote{
                NoteTone::info,
                "To come back to Settings, open Pelloro from your applications menu." + shortcutOpens,
                {}});
        }
        column.push_back(SectionLabel{"Startup"});
        column.push_back(SettingsCard{std::move(startup)});

        // The notification row, and whether the line of mail choices follows it.
        View subtitle;
        // Both views are filled by the switch below, so a new state must set them, and must set
        // `choices` if it wants the second line.
        View trailing;
        bool choices = false;
        switch (screen.notifications) {
        case NotificationState::notAsked:
            subtitle = text("Get a notification when new mail arrives, and reply from it.");
            trailing = smallButton("Turn On", act.askForNotifications, Kind::primary);
            break;
        case NotificationState::refused:
            subtitle = text("Off for Pelloro in your desktop’s settings, so new mail doesn’t show here.");
            trailing =
                smallButton("Open Notification Settings", act.openNotificationSettings, Kind::secondary);
            break;
        // Delivery matters only once the permission is given. Before that the permission is what
        // stands in the way, and its row is shown whatever the delivery state.
        case NotificationState::on:
            switch (screen.delivery) {
            case Delivery::signedOut:
                subtitle = text("Sign in to Pelloro, and new mail shows here.");
                trailing = smallButton("Open Pelloro", act.openPelloro, Kind::primary);
                break;
            // From here on the computer is signed in and not removed, so the choices line shows
            // even while the connection is being made or is down.
            case Delivery::starting:
                subtitle = text("Turning on for this computer.");
                trailing = working("Turning on", ring());
                choices = true;
                break;
            case Delivery::on:
                subtitle = text("New mail shows here, with Reply, Done and Mark as Read.");
                trailing = OnChip{"On"};
                choices = true;
                break;
            case Delivery::waiting:
                subtitle = text("The connection dropped. New mail shows here again once it’s back.");
                trailing = working("Reconnecting", LiveDot{p.secondaryText, true});
                choices = true;
                break;
            // The permission still stands, but this computer was turned off on the web. The row
            // offers only the way back, without choices or a test.
            case Delivery::removed:
                subtitle =
                    text("Turned off for this computer in Pelloro’s Settings › Notifications on the web.");
                trailing = smallButton("Turn On Again", act.turnNotificationsBackOn, Kind::primary);
                break;
            }
            break;
        }
        std::vector<View> notificationCard{
            SettingsRow{.title = "Notifications", .subtitle = subtitle, .trailing = trailing}};
        // True just for `starting`, `on` and `waiting`. The spacer separates the link at the
        // leading edge from the test button at the trailing one.
        if (choices) {
            notificationCard.push_back(CardDivider{});
            notificationCard.push_back(
                hstack({button(text("Choose which mail notifies you"), act.chooseWhichMail, LinkStyle{}),
                        spacer(), smallButton("Send a Test", act.sendTestNotification, Kind::secondary)})
                    .padding(Insets::symmetric(16, 0))
                    .frame({.minHeight = 48}));
        }
        column.push_back(SectionLabel{"Notifications"});
        column.push_back(SettingsCard{std::move(notificationCard)});

        column.push_back(SectionLabel{"Updates"});
        // `now` is the time given when the screen was made, not the time of drawing, so a later
        // time needs a new screen.
        column.push_back(SettingsCard{{UpdateRow{screen.version, screen.update, screen.inApplications,
                                                 screen.updateActions, screen.now}}});

        // Quit appears here when the tray icon isn't on show, either because the user hid it or
        // because the desktop has no tray. With both values true the button is left out.
        if (!screen.showInMenuBar || !screen.trayAvailable)
            column.push_back(hstack({spacer(), smallButton("Quit Pelloro", act.quit, Kind::secondary)})
                                 .padding({18, 0, 0, 0}));

        // Only the width is fixed; the height follows from the rows and notes the state brought
        // in.
        return vstack(std::move(column))
            .padding({2, 24, 24, 24})
            .frame({.width = width})
            .background(shape({.fill = p.background}));
    });
}

} // namespace pelloro
