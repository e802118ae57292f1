/*
 * Builds the list of screens the gallery draws, by filling in plain screen values with made-up
 * state, so no app model has to run. Each settings picture starts from a fresh copy of one
 * baseline and changes only what it is about, while the welcome and about pictures alter one value
 * step by step and so depend on their order. The name given to each picture also decides the
 * window it is shown in.
 */
#include "Screens.h"

#include "Pelloro/Windows/AboutScreen.h"
#include "Pelloro/Windows/FirstRunScreen.h"
#include "Pelloro/Windows/MoveToApplicationsScreen.h"
#include "Pelloro/Windows/SettingsScreen.h"
#include "Pelloro/Windows/WindowStyle.h"
#include "PelloroCore/KeyCode.h"

#include <chrono>

namespace pelloro::screens {

namespace {

using namespace std::chrono_literals;
using Delivery = AppModel::Delivery;
using Update = AppModel::Update;
using Phase = ShortcutRecorder::Phase;
using M = Shortcut::Modifiers;

// A fixed moment instead of the clock's, so that times told relative to it read the same on every
// run.
const Date now = std::chrono::sys_days(std::chrono::year(2026) / 3 / 2) + 9h + 30min;

// The baseline where all is well: login item and notifications on, delivery running, app up to
// date. A new field that matters to the pictures gets its ordinary value here.
SettingsScreen settings() {
    SettingsScreen screen;
    screen.recorder.shortcut = Shortcut::standard;
    screen.loginItem = LoginItemState::on;
    screen.notifications = NotificationState::on;
    screen.delivery = Delivery::on;
    screen.update = Update::upToDate(now - 5min);
    screen.version = "1.4 (57)";
    screen.now = now;
    return screen;
}

} // namespace

std::vector<Screen> all() {
    std::vector<Screen> shown;
    // The window follows from the start of the name: "settings-recording" gets the settings
    // window, "about-manual" the about window. A name with none of the three prefixes falls to the
    // move window, so a new kind of screen needs its own case here. The window is worked out
    // before the name is moved away.
    auto add = [&shown](std::string name, view::View view) {
        const auto window = name.starts_with("settings")  ? WindowStyle::Kind::settings
                            : name.starts_with("welcome") ? WindowStyle::Kind::firstRun
                            : name.starts_with("about")   ? WindowStyle::Kind::about
                                                          : WindowStyle::Kind::move;
        shown.push_back({std::move(name), window, WindowStyle::content(std::move(view))});
    };

    add("settings", settings());
    // Each row is the name's ending, the login item's state, its failure and whether the app is in
    // Applications. Only the last row has the app elsewhere, to agree with its state.
    for (auto [name, state, failure, inApplications] :
         {std::tuple{"off", LoginItemState::off, LoginItemFailure{}, true},
          std::tuple{"needs-approval", LoginItemState::needsApproval, LoginItemFailure{}, true},
          std::tuple{"failed-on", LoginItemState::failed, LoginItemFailure{true, false}, true},
          std::tuple{"failed-off", LoginItemState::failed, LoginItemFailure{false, true}, true},
          std::tuple{"not-in-applications", LoginItemState::notInApplications, LoginItemFailure{}, false}}) {
        auto screen = settings();
        screen.loginItem = state;
        screen.loginItemFailure = failure;
        screen.inApplications = inApplications;
        add(std::string("settings-login-") + name, screen);
    }
    // The last four rows keep the permission on, so what differs between them comes from the
    // delivery alone.
    for (auto [name, permission, delivery] :
         {std::tuple{"not-asked", NotificationState::notAsked, Delivery::signedOut},
          std::tuple{"refused", NotificationState::refused, Delivery::on},
          std::tuple{"signed-out", NotificationState::on, Delivery::signedOut},
          std::tuple{"starting", NotificationState::on, Delivery::starting},
          std::tuple{"waiting", NotificationState::on, Delivery::waiting},
          std::tuple{"removed", NotificationState::on, Delivery::removed}}) {
        auto screen = settings();
        screen.notifications = permission;
        screen.delivery = delivery;
        add(std::string("settings-notifications-") + name, screen);
    }
    {
        auto screen = settings();
        screen.showInMenuBar = false;
        add("settings-tray-icon-hidden", screen);
    }
    {
        auto screen = settings();
        screen.trayAvailable = false;
        add("settings-no-tray", screen);
    }
    {
        auto screen = settings();
        screen.shortcutTaken = "Another app already uses Ctrl+Super+M. Pick another shortcut.";
        // The path has a space in it, so the command carries quotes; the welcome screen's command
        // below shows the form without them.
        screen.toggleCommand = "'/home/ann/My Apps/Pelloro/pelloro' --toggle";
        add("settings-no-shortcut", screen);
    }
    {
        auto screen = settings();
        // Modifiers held down with no key yet, the state in the middle of recording.
        screen.recorder.phase = Phase::recording(M::control | M::option);
        add("settings-recording", screen);
    }
    {
        auto screen = settings();
        // The message is written by hand and names the keys itself, so it has to change together
        // with the shortcut beside it.
        screen.recorder.phase = Phase::refused({40, M::control | M::option},
                                               "Another app already uses Ctrl+Alt+K. Pick another shortcut.");
        add("settings-shortcut-refused", screen);
    }
    {
        auto screen = settings();
        screen.update = Update::downloading("1.5", 0.42);
        add("settings-downloading", screen);
    }
    {
        auto screen = settings();
        screen.update = Update::failed("The update feed can’t be reached. Pelloro tries again later.");
        add("settings-update-failed", screen);
    }
    // Both rows set the app outside Applications and the login item to match, as in
    // "settings-login-not-in-applications"; only the move's phase differs.
    for (auto [name, move] :
         {std::pair{"moving", MoveToApplicationsScreen::Phase::moving()},
          std::pair{"move-failed", MoveToApplicationsScreen::Phase::failed(
                                       "Couldn’t move Pelloro: there isn’t enough space in "
                                       "Applications.")}}) {
        auto screen = settings();
        screen.inApplications = false;
        screen.loginItem = LoginItemState::notInApplications;
        screen.move = move;
        add(std::string("settings-") + name, screen);
    }

    // One value is carried through all three welcome pictures, so a change stays in force until it
    // is undone.
    FirstRunScreen welcome;
    welcome.recorder.shortcut = Shortcut::standard;
    welcome.loginItem = LoginItemState::on;
    add("welcome", welcome);
    welcome.notifications = NotificationState::refused;
    welcome.loginItem = LoginItemState::off;
    welcome.recorder.phase = Phase::recording();
    add("welcome-refused-login-off", welcome);
    // Ends the recording of the picture before. The refused notifications and the login item that
    // is off are not reset, so they show here too.
    welcome.recorder.phase = Phase::idle();
    welcome.trayAvailable = false;
    welcome.shortcutTaken = "Another app already uses Ctrl+Super+M. Pick another shortcut.";
    welcome.toggleCommand = "/home/ann/Applications/Pelloro/pelloro --toggle";
    add("welcome-no-tray-no-shortcut", welcome);

    // Carried along like the welcome screen: each picture replaces the update state and keeps the
    // rest.
    AboutScreen about{.version = "1.4 (57)",
                      .update = Update::upToDate(now - 5min),
                      .now = now,
                      .site = "https://app.pelloro.example",
                      .siteName = "app.pelloro.example",
                      .copyright = std::string(AboutScreen::builtInCopyright)};
    add("about", about);
    about.update = Update::downloading("1.5", 0.42);
    add("about-downloading", about);
    about.update = Update::manual("1.5");
    // Stays false for "about-failed" as well, since nothing sets it back.
    about.inApplications = false;
    add("about-manual", about);
    about.update = Update::failed("The update feed can’t be reached.");
    add("about-failed", about);

    // A default-made screen, so this is the move window before any phase is set.
    add("move", MoveToApplicationsScreen{});
    add("move-moving", MoveToApplicationsScreen{MoveToApplicationsScreen::Phase::moving(), {}, {}});
    add("move-failed",
        MoveToApplicationsScreen{MoveToApplicationsScreen::Phase::failed(
                                     "Couldn’t move Pelloro: this account can’t change Applications. "
                                     "Drag it there from the window it came in."),
                                 {},
                                 {}});
    // In the order of the calls above.
    return shown;
}

} // namespace pelloro::screens
