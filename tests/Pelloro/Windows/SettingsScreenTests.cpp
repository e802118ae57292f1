/*
 * Checks the settings screen row by row: the login switch, notifications, the tray icon, the move
 * to Applications and the sections. Most tests start from the Settings fixture, whose callbacks
 * append their own names to `ran`; they change a few fields, resolve the screen with tree(), then
 * press buttons or flip switches and compare the names. tree() resolves the screen as it stands at
 * the call, so fields have to be set first. The last two tests work on an AppModel instead: one
 * fills its action table after the screen's actions were made, the other reads a filled model
 * through SettingsScreen::of.
 */
#include "Pelloro/Windows/SettingsScreen.h"
#include "Pelloro/Windows/UpdateWords.h"
#include "ScreenReading.h"

#include <gtest/gtest.h>

namespace pelloro {
namespace {

using namespace view;
using screens::Look;
using Delivery = AppModel::Delivery;
using MovePhase = MoveToApplicationsScreen::Phase;

// The screen with its actions named, so a test sees which one a control reaches.
struct Settings {
    // Names in the order the callbacks ran, with " on" or " off" added by those that take a bool.
    std::vector<std::string> ran;
    SettingsScreen screen;

    // The callbacks capture `this`, so a Settings has to stay where it was built: those in a copy
    // would still write to the first object's `ran`.
    Settings() {
        // The inner lambda copies `name`, since the returned callback is called long after this
        // parameter is gone.
        auto note = [this](std::string name) { return [this, name] { ran.push_back(name); }; };
        auto noteBool = [this](std::string name) {
            return [this, name](bool on) { ran.push_back(name + (on ? " on" : " off")); };
        };
        // saveShortcut returns no message, which stands for an accepted shortcut, and leaves
        // nothing in `ran`. The designators must keep the order in which the struct declares its
        // members.
        screen.actions = {.saveShortcut = [](Shortcut) { return std::optional<std::string>(); },
                          .recordingChanged = noteBool("recordingChanged"),
                          .setOpenAtLogin = noteBool("setOpenAtLogin"),
                          .openLoginItems = note("openLoginItems"),
                          .askForNotifications = note("askForNotifications"),
                          .openNotificationSettings = note("openNotificationSettings"),
                          .sendTestNotification = note("sendTestNotification"),
                          .chooseWhichMail = note("chooseWhichMail"),
                          .turnNotificationsBackOn = note("turnNotificationsBackOn"),
                          .openPelloro = note("openPelloro"),
                          .setShowInMenuBar = noteBool("setShowInMenuBar"),
                          .quit = note("quit")};
        // Filled by position, so the order of the fields matters: swapping two of them in the type
        // would still compile, but each name would then be recorded for the wrong action.
        screen.updateActions = {note("check"), note("restart"), note("download"), note("move")};
        screen.recorder.shortcut = Shortcut::standard;
        screen.version = "1.4 (57)";
    }
    View tree() const { return screens::shown(screen); }
};

TEST(SettingsScreen, OpenAtLoginByLoginItemAndPlace) {
    struct Row {
        const char* what;
        LoginItemState state;
        // Empty in the rows whose state isn't `failed`. In the failed rows it tells a failure to
        // turn on from a failure to turn off.
        LoginItemFailure failure;
        // The two notInApplications rows differ only in this flag and get different notes, so the
        // note depends on the place as well as on the state.
        bool inApplications;
        // What the switch shows, not whether opening at login already works: an item waiting for
        // approval shows as on.
        bool switchOn;
        bool switchEnabled;
        std::optional<std::string> note;
        std::optional<NoteTone> tone;
        // True for a pending approval and for both failures, where the note sends the user to the
        // desktop's startup applications.
        bool openLoginItems;
    };
    const Row rows[] = {
        {"on", LoginItemState::on, {}, true, true, true, {}, {}, false},
        {"off", LoginItemState::off, {}, true, false, true, {}, {}, false},
        {"waiting for approval",
         LoginItemState::needsApproval,
         {},
         true,
         true,
         true,
         "The desktop is waiting for your approval in its startup applications.",
         NoteTone::warning,
         true},
        {"outside Applications",
         LoginItemState::notInApplications,
         {},
         false,
         false,
         false,
         "Opens at login once Pelloro is in Applications.",
         NoteTone::info,
         false},
        {"in Applications, not yet seen as such",
         LoginItemState::notInApplications,
         {},
         true,
         false,
         false,
         "Move Pelloro to your Applications folder to open it at login.",
         NoteTone::info,
         false},
        // The switch shows what is registered, the note which way the switch failed.
        {"turning on failed",
         LoginItemState::failed,
         {.turningOn = true, .registered = false},
         true,
         false,
         true,
         "Couldn’t turn this on. Try again, or add Pelloro to your desktop’s startup applications.",
         NoteTone::danger,
         true},
        {"turning off failed",
         LoginItemState::failed,
         {.turningOn = false, .registered = true},
         true,
         true,
         true,
         "Couldn’t turn this off. Try again, or remove Pelloro from your desktop’s startup applications.",
         NoteTone::danger,
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Settings settings;
        settings.screen.loginItem = row.state;
        settings.screen.loginItemFailure = row.failure;
        settings.screen.inApplications = row.inApplications;
        const View tree = settings.tree();
        const auto loginSwitch = findToggle(tree, "Open at login");
        ASSERT_TRUE(loginSwitch);
        EXPECT_EQ(loginSwitch->on(), row.switchOn);
        EXPECT_EQ(loginSwitch->enabled(), row.switchEnabled);
        // The note is also asked for directly, with the same inputs the screen has, to get at its
        // tone; the tree is searched for the text only.
        const auto note =
            SettingsScreen::loginNote(row.state, row.failure, row.inApplications, settings.screen.actions);
        EXPECT_EQ(note ? std::optional<std::string>(note->text) : std::nullopt, row.note);
        if (row.note) {
            EXPECT_TRUE(showsText(tree, *row.note));
            EXPECT_EQ(note->tone, row.tone);
        }
        EXPECT_EQ(findButton(tree, "Open Login Items").has_value(), row.openLoginItems);
        if (row.openLoginItems) {
            EXPECT_EQ(screens::lookOf(tree, "Open Login Items"), Look::secondarySmall);
            findButton(tree, "Open Login Items")->press();
        }
        if (row.switchEnabled)
            loginSwitch->flip();
        // Built in the order of the presses above, the button before the switch. A row with
        // neither, such as the two for notInApplications, must leave `ran` empty.
        std::vector<std::string> expected;
        if (row.openLoginItems)
            expected.push_back("openLoginItems");
        // A flip asks for the opposite of what is shown. After a failed attempt to turn it off,
        // the item is still registered and the switch shows on, so the flip gives "setOpenAtLogin
        // off", which tries again.
        if (row.switchEnabled)
            expected.push_back(row.switchOn ? "setOpenAtLogin off" : "setOpenAtLogin on");
        EXPECT_EQ(settings.ran, expected);
    }
}

TEST(SettingsScreen, NotificationsByPermissionAndDelivery) {
    struct Row {
        NotificationState notifications;
        Delivery delivery;
        std::string subtitle;
        std::string trailing; // a button's label, else the text shown
        // Empty when the trailing part is a plain state such as "Reconnecting", with nothing to
        // press.
        std::optional<Look> look;
        std::string reaches;
        // Whether the row also offers the mail choices and a test notification: only with the
        // permission granted and the delivery starting, on or waiting.
        bool mailChoices;
    };
    const std::string asked = "Get a notification when new mail arrives, and reply from it.";
    const std::string refused = "Off for Pelloro in your desktop’s settings, so new mail doesn’t show here.";
    // Fifteen rows in the end: two permissions times five deliveries from the loop, then one row
    // for each delivery with the permission granted.
    std::vector<Row> rows;
    // Before the permission, and after a refusal, the delivery does not matter.
    for (auto delivery :
         {Delivery::signedOut, Delivery::starting, Delivery::on, Delivery::waiting, Delivery::removed}) {
        rows.push_back({NotificationState::notAsked, delivery, asked, "Turn On", Look::primarySmall,
                        "askForNotifications", false});
        rows.push_back({NotificationState::refused, delivery, refused, "Open Notification Settings",
                        Look::secondarySmall, "openNotificationSettings", false});
    }
    // From here on the permission is granted and the delivery decides. Signed out and removed need
    // the user to act, so they get a button; the other three only report a state.
    rows.push_back({NotificationState::on, Delivery::signedOut,
                    "Sign in to Pelloro, and new mail shows here.", "Open Pelloro", Look::primarySmall,
                    "openPelloro", false});
    rows.push_back({NotificationState::on, Delivery::starting, "Turning on for this computer.", "Turning on",
                    std::nullopt, "", true});
    rows.push_back({NotificationState::on, Delivery::on,
                    "New mail shows here, with Reply, Done and Mark as Read.", "On", std::nullopt, "", true});
    rows.push_back({NotificationState::on, Delivery::waiting,
                    "The connection dropped. New mail shows here again once it’s back.", "Reconnecting",
                    std::nullopt, "", true});
    rows.push_back({NotificationState::on, Delivery::removed,
                    "Turned off for this computer in Pelloro’s Settings › Notifications on the web.",
                    "Turn On Again", Look::primarySmall, "turnNotificationsBackOn", false});
    for (const auto& row : rows) {
        // The delivery's number is part of the trace because five rows share each of the first two
        // subtitles.
        SCOPED_TRACE(row.subtitle + " / " + std::to_string(static_cast<int>(row.delivery)));
        Settings settings;
        settings.screen.notifications = row.notifications;
        settings.screen.delivery = row.delivery;
        const View tree = settings.tree();
        // This local hides view::all, so the template can't be called by its short name inside the
        // loop.
        const auto all = texts(tree);
        const auto title = std::find(all.begin(), all.end(), "Notifications");
        // The section label, then the row's title.
        ASSERT_NE(title, all.end());
        // The search starts one past the first match; otherwise it would find the section label
        // again.
        const auto rowTitle = std::find(title + 1, all.end(), "Notifications");
        ASSERT_NE(rowTitle, all.end());
        // The row's title and the two texts after it have to exist before they are read.
        ASSERT_GE(all.end() - rowTitle, 3);
        EXPECT_EQ(*(rowTitle + 1), row.subtitle);
        EXPECT_EQ(*(rowTitle + 2), row.trailing);
        if (row.look) {
            EXPECT_EQ(screens::lookOf(tree, row.trailing), row.look);
            findButton(tree, row.trailing)->press();
            EXPECT_EQ(settings.ran, std::vector<std::string>{row.reaches});
        }
        EXPECT_EQ(findButton(tree, "Choose which mail notifies you").has_value(), row.mailChoices);
        EXPECT_EQ(findButton(tree, "Send a Test").has_value(), row.mailChoices);
        if (row.mailChoices) {
            EXPECT_EQ(screens::lookOf(tree, "Choose which mail notifies you"), Look::link);
            EXPECT_EQ(screens::lookOf(tree, "Send a Test"), Look::secondarySmall);
            findButton(tree, "Choose which mail notifies you")->press();
            findButton(tree, "Send a Test")->press();
            // No row has both a look and the mail choices, so `ran` holds nothing from the press
            // above and just these two names remain.
            EXPECT_EQ(settings.ran, (std::vector<std::string>{"chooseWhichMail", "sendTestNotification"}));
        }
    }
}

TEST(SettingsScreen, HidingTheTrayIconAddsTheWayBackAndQuit) {
    Settings settings;
    // Gives every key the name Ь, so the sentence has to ask the keyboard layout for the key's
    // name: Shortcut::standard must read Ctrl+Super+Ь here, not Ctrl+Super+M.
    settings.screen.recorder.layoutName = [](std::uint16_t) { return std::optional<std::string>("Ь"); };
    const std::string wayBack =
        "To come back to Settings, open Pelloro from your applications menu. Ctrl+Super+Ь still "
        "opens your inbox.";
    // The starting point: with the icon shown, which is the default, there is neither a way back
    // to explain nor a Quit button.
    EXPECT_FALSE(showsText(settings.tree(), wayBack));
    EXPECT_FALSE(findButton(settings.tree(), "Quit Pelloro"));
    EXPECT_TRUE(findToggle(settings.tree(), "Show in the tray")->on());

    settings.screen.showInMenuBar = false;
    const View hidden = settings.tree();
    EXPECT_TRUE(showsText(hidden, wayBack));
    EXPECT_EQ(texts(hidden).back(), "Quit Pelloro") << "below the last card";
    EXPECT_EQ(screens::lookOf(hidden, "Quit Pelloro"), Look::secondarySmall);
    findButton(hidden, "Quit Pelloro")->press();
    // The switch is off in this tree, so flipping it asks for on. Pressing Quit before didn't
    // alter the screen, as the fixture's callbacks only record.
    findToggle(hidden, "Show in the tray")->flip();
    EXPECT_EQ(settings.ran, (std::vector<std::string>{"quit", "setShowInMenuBar on"}));
}

// With no tray host the icon's menu is out of reach: the screen says how to come back, and offers Quit.
// With no global shortcut it says why, and the command a shortcut of the desktop's own can run.
TEST(SettingsScreen, WithoutATrayOrAShortcutItSaysHowToReachPelloro) {
    const std::string noTray =
        "Your desktop shows no tray, so the icon can’t show. To come back to Settings, "
        "start Pelloro again from your applications menu.";
    const std::string taken = "Another app already uses Ctrl+Super+M. Pick another shortcut.";
    // The quotes keep a path with a space together as one word in a shell. The screen has to show
    // the command exactly as given.
    const std::string command = "'/home/ann/Pelloro Apps/Pelloro/pelloro' --toggle";
    const std::string howToBind = taken + " Or add a shortcut in your desktop’s keyboard settings that runs "
                                          "this command:";
    struct Row {
        bool tray;
        bool shortcut;
        std::vector<std::string> shown;
        // Guards against leftovers. In the last row it holds the longer tray sentence, which must
        // not promise a shortcut that another app has taken.
        std::vector<std::string> notShown;
        bool quit;
    };
    // Quit follows the tray alone; a taken shortcut doesn't add it. The ending about Ctrl+Super+M
    // needs both a missing tray and a working shortcut.
    const Row rows[] = {
        {true, true, {}, {noTray, howToBind, command}, false},
        {false, true, {noTray + " Ctrl+Super+M still opens your inbox."}, {howToBind}, true},
        {true, false, {howToBind, command}, {noTray}, false},
        {false,
         false,
         {noTray, howToBind, command},
         {noTray + " Ctrl+Super+M still opens your inbox."},
         true},
    };
    for (const auto& row : rows) {
        Settings settings;
        settings.screen.recorder.shortcut = Shortcut::standard;
        settings.screen.trayAvailable = row.tray;
        settings.screen.toggleCommand = command;
        // Left unset, shortcutTaken means that the shortcut works.
        if (!row.shortcut)
            settings.screen.shortcutTaken = taken;
        const View tree = settings.tree();
        for (const auto& text : row.shown)
            EXPECT_TRUE(showsText(tree, text)) << text;
        for (const auto& text : row.notShown)
            EXPECT_FALSE(showsText(tree, text)) << text;
        EXPECT_EQ(findButton(tree, "Quit Pelloro").has_value(), row.quit) << row.tray;
    }
}

TEST(SettingsScreen, NotInApplicationsComesFirstAndFollowsTheMove) {
    struct Row {
        MovePhase move;
        // Empty while the move runs: the third text is then the plain word "Moving" and there is
        // no button to press.
        std::optional<std::string> button;
        std::optional<std::string> note;
    };
    const Row rows[] = {
        {MovePhase::ask(), "Move to Applications", {}},
        {MovePhase::moving(), {}, {}},
        {MovePhase::failed("Couldn’t move Pelloro: there isn’t enough space in Applications."),
         "Move to Applications", "Couldn’t move Pelloro: there isn’t enough space in Applications."},
    };
    for (const auto& row : rows) {
        Settings settings;
        settings.screen.inApplications = false;
        settings.screen.move = row.move;
        const View tree = settings.tree();
        const auto shown = texts(tree);
        // The three fixed positions below have to exist. They start at 0 because this card stands
        // above everything else on the screen.
        ASSERT_GE(shown.size(), 3u);
        EXPECT_EQ(shown[0], "Not in Applications");
        EXPECT_EQ(shown[1], "Pelloro can’t open at login or update itself from here.");
        EXPECT_EQ(shown[2], row.button.value_or("Moving"));
        EXPECT_EQ(findButton(tree, "Move to Applications").has_value(), row.button.has_value());
        if (row.button) {
            EXPECT_EQ(screens::lookOf(tree, *row.button), Look::primarySmall);
            findButton(tree, *row.button)->press();
            EXPECT_EQ(settings.ran, std::vector<std::string>{"move"});
        }
        // After a failure the reason comes right behind the button, which stays so the move can be
        // tried again.
        if (row.note) {
            EXPECT_EQ(shown[3], *row.note);
        }
    }
    // The fixture counts as being in Applications by default, and then the whole card is gone.
    Settings inApplications;
    EXPECT_FALSE(showsText(inApplications.tree(), "Not in Applications"));
}

TEST(SettingsScreen, SectionsInOrderAtItsWidthWhateverItShows) {
    // Runs once with the fixture's defaults and once with the move card, the way back with Quit,
    // and a login failure all showing, to see that the extra rows push out no section and leave
    // the width alone.
    for (const bool crowded : {false, true}) {
        Settings settings;
        if (crowded) {
            settings.screen.inApplications = false;
            settings.screen.showInMenuBar = false;
            settings.screen.loginItem = LoginItemState::failed;
        }
        const View tree = settings.tree();
        const auto shown = texts(tree);
        std::vector<std::string> sections;
        for (const auto& name : {"Shortcut", "Startup", "Notifications", "Updates"})
            if (std::find(shown.begin(), shown.end(), name) != shown.end())
                sections.push_back(name);
        EXPECT_EQ(sections, (std::vector<std::string>{"Shortcut", "Startup", "Notifications", "Updates"}));
        EXPECT_TRUE(showsText(tree, "Version 1.4 (57)"));
        EXPECT_TRUE(showsText(tree, "Open Pelloro"));
        EXPECT_TRUE(showsText(tree, "Shows or hides Pelloro from any app."));
        // Looks through every frame, not just the first, so the one with the fixed width may sit
        // anywhere in the tree.
        bool sized = false;
        for (auto frame : allModifiers<Frame>(tree))
            sized = sized || frame->width == SettingsScreen::width;
        EXPECT_TRUE(sized);
        // Written out as a number, so that a change to the constant is noticed here.
        EXPECT_EQ(SettingsScreen::width, 560);
    }
}

TEST(SettingsActions, ReachTheActionTableWhenTheyRunAndChooseWhichMailOpensItsPage) {
    AppModel model;
    // Made while the model's action table is still unfilled and used again once it is set. The
    // actions therefore have to look up the table at each call; a copy taken now would leave `ran`
    // empty below.
    const auto actions = SettingsActions::of(model);
    // Before the launch fills the table, nothing happens and nothing is refused.
    EXPECT_EQ(actions.saveShortcut(Shortcut::standard), std::nullopt);
    actions.quit();

    std::vector<std::string> ran;
    AppModel::Actions table;
    // `ran` is captured by reference because it outlives the calls, `name` by copy because the
    // parameter doesn't.
    auto note = [&](std::string name) { return [&ran, name] { ran.push_back(name); }; };
    auto noteBool = [&](std::string name) {
        return [&ran, name](bool on) { ran.push_back(name + (on ? " on" : " off")); };
    };
    // Records the shortcut as displayed and returns a message, which has to come back out of
    // saveShortcut.
    table.setShortcut = [&](Shortcut s) -> std::optional<std::string> {
        ran.push_back("setShortcut " + s.display());
        return "Pick another.";
    };
    // Some entries go by another name than the screen's action: recordingChanged runs
    // pauseShortcut, askForNotifications runs allowNotifications, and openPelloro runs showPanel.
    table.pauseShortcut = noteBool("pauseShortcut");
    table.setOpenAtLogin = noteBool("setOpenAtLogin");
    table.openLoginItems = note("openLoginItems");
    table.allowNotifications = note("allowNotifications");
    table.openNotificationSettings = note("openNotificationSettings");
    table.sendTestNotification = note("sendTestNotification");
    // chooseWhichMail has no entry of its own. It goes through openPage, with the path
    // /settings/notifications.
    table.openPage = [&](std::string path) { ran.push_back("openPage " + path); };
    table.turnNotificationsBackOn = note("turnNotificationsBackOn");
    table.showPanel = note("showPanel");
    table.setShowInMenuBar = noteBool("setShowInMenuBar");
    table.quit = note("quit");
    model.actions.set(table);

    // The same call gave nullopt before the table was set. A text means the shortcut was refused,
    // and says why.
    EXPECT_EQ(actions.saveShortcut(Shortcut::standard), "Pick another.");
    actions.recordingChanged(true);
    // The flags are passed as both false and true across these calls, so an inverted or dropped
    // one shows in the names: false here must give "setOpenAtLogin off".
    actions.setOpenAtLogin(false);
    actions.openLoginItems();
    actions.askForNotifications();
    actions.openNotificationSettings();
    actions.sendTestNotification();
    actions.chooseWhichMail();
    actions.turnNotificationsBackOn();
    actions.openPelloro();
    actions.setShowInMenuBar(true);
    actions.quit();
    // The early quit() must have left no trace: "quit" stands here once, for the last call.
    EXPECT_EQ(ran, (std::vector<std::string>{"setShortcut Ctrl+Super+M", "pauseShortcut on",
                                             "setOpenAtLogin off", "openLoginItems", "allowNotifications",
                                             "openNotificationSettings", "sendTestNotification",
                                             "openPage /settings/notifications", "turnNotificationsBackOn",
                                             "showPanel", "setShowInMenuBar on", "quit"}));
}

TEST(SettingsScreen, ReadsTheModel) {
    AppModel model;
    model.loginItem.set(LoginItemState::failed);
    // The failure is kept apart from the state: `failed` alone doesn't tell which way the switch
    // was going.
    model.loginItemFailure.set({.turningOn = false, .registered = true});
    model.notificationPermission.set(AppModel::Permission::denied);
    model.delivery.set(Delivery::waiting);
    model.showInMenuBar.set(false);
    model.update.set(AppModel::Update::checking());
    model.inApplications.set(false);
    model.move.set(AppModel::Move::failed("No."));
    // The modifiers are flags, so two of them combine with |.
    model.shortcut.set(Shortcut{40, Shortcut::Modifiers::control | Shortcut::Modifiers::option});
    const Date now{};
    model.trayAvailable.set(false);
    model.shortcutTaken.set("Taken.");
    // The second argument brings what the caller supplies: the version, the recorder, the time and
    // the command.
    const auto screen = SettingsScreen::of(
        model, {.version = "2 (3)", .recorder = {}, .now = now, .toggleCommand = "p --toggle"});
    EXPECT_FALSE(screen.trayAvailable);
    EXPECT_EQ(screen.shortcutTaken, "Taken.");
    EXPECT_EQ(screen.toggleCommand, "p --toggle");
    // The recorder was passed in empty, so its shortcut can only have come from the model.
    EXPECT_EQ(screen.recorder.shortcut, model.shortcut.get());
    EXPECT_EQ(screen.loginItem, LoginItemState::failed);
    EXPECT_EQ(screen.loginItemFailure, model.loginItemFailure.get());
    // Permission::denied in the model reads as `refused` on the screen.
    EXPECT_EQ(screen.notifications, NotificationState::refused);
    EXPECT_EQ(screen.delivery, Delivery::waiting);
    EXPECT_FALSE(screen.showInMenuBar);
    EXPECT_EQ(screen.update, AppModel::Update::checking());
    EXPECT_FALSE(screen.inApplications);
    // The model's Move becomes the phase type of the move screen, with its message kept.
    EXPECT_EQ(screen.move, MovePhase::failed("No."));
    EXPECT_EQ(screen.version, "2 (3)");
    // The model above holds only `denied`, so these two permissions are mapped by a direct call.
    EXPECT_EQ(notificationState(AppModel::Permission::notAsked), NotificationState::notAsked);
    EXPECT_EQ(notificationState(AppModel::Permission::allowed), NotificationState::on);
}

} // namespace
} // namespace pelloro
