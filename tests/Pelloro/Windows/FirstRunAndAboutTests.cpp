/*
 * Checks the first-run and About screens by what a user would read and press. Each test fills a
 * screen's fields, or lets FirstRunScreen::of fill them from an AppModel, and resolves the screen
 * with screens::shown before reading the tree through texts, findButton and lookOf. Actions are
 * lambdas that append to a local vector or bump a counter, so a press can be traced to the
 * callback it reached. Several checks go by the position of a text in the tree, so the order of
 * title, subtitle and trailing label counts as much as the wording.
 */
#include "Pelloro/Windows/AboutScreen.h"
#include "Pelloro/Windows/FirstRunScreen.h"
#include "Pelloro/Windows/UpdateWords.h"
#include "ScreenReading.h"

#include <gtest/gtest.h>

namespace pelloro {
namespace {

using namespace view;
using screens::Look;

TEST(FirstRunScreen, NotificationRowByPermission) {
    struct Row {
        NotificationState notifications;
        std::string subtitle;
        std::string trailing;
        // Empty when the trailing label is plain text: no button is looked up then, and `reaches`
        // goes unused.
        std::optional<Look> look;
        std::string reaches;
    };
    const Row rows[] = {
        {NotificationState::notAsked, "New mail, with Reply, Done and Mark as Read.", "Turn On",
         Look::primarySmall, "ask"},
        {NotificationState::on, "New mail, with Reply, Done and Mark as Read.", "On", std::nullopt, ""},
        {NotificationState::refused, "Turned off in your desktop’s settings. You can turn them on there.",
         "Open Notification Settings", Look::secondarySmall, "settings"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.trailing);
        // Lives inside the loop, so a press recorded for one row can't satisfy the next.
        std::vector<std::string> ran;
        FirstRunScreen screen;
        screen.recorder.shortcut = Shortcut::standard;
        screen.notifications = row.notifications;
        screen.actions.askForNotifications = [&] { ran.push_back("ask"); };
        screen.actions.openNotificationSettings = [&] { ran.push_back("settings"); };
        const View tree = screens::shown(screen);
        const auto shown = texts(tree);
        const auto title = std::find(shown.begin(), shown.end(), "Notifications");
        // The title and the two texts after it have to exist. A missing title gives a distance of
        // 0, which stops the test before title + 1 is read past the end.
        ASSERT_GE(shown.end() - title, 3);
        EXPECT_EQ(*(title + 1), row.subtitle);
        EXPECT_EQ(*(title + 2), row.trailing);
        if (row.look) {
            EXPECT_EQ(screens::lookOf(tree, row.trailing), row.look);
            findButton(tree, row.trailing)->press();
            // Compares the whole vector, so the press must reach this one action, and once only.
            EXPECT_EQ(ran, std::vector<std::string>{row.reaches});
        }
    }
}

TEST(FirstRunScreen, TheFooterSaysPelloroOpensAtLoginOnlyWhenItDoes) {
    // The leading space joins this to each row's opening, as in "Pelloro opens when you log in." +
    // " Settings is in the tray…".
    const std::string settings = " Settings is in the tray icon’s menu, or opens from your applications "
                                 "menu if you hide the icon.";
    struct Row {
        LoginItemState state;
        std::string opening;
    };
    // Only `on` may claim that the app opens at login. A login item still waiting for approval
    // gets the same words as one that is off or failed, and notInApplications points to the move
    // instead of the switch.
    const Row rows[] = {
        {LoginItemState::on, "Pelloro opens when you log in."},
        {LoginItemState::off, "To have Pelloro open when you log in, turn on Open at login in Settings."},
        {LoginItemState::needsApproval,
         "To have Pelloro open when you log in, turn on Open at login in Settings."},
        {LoginItemState::failed, "To have Pelloro open when you log in, turn on Open at login in Settings."},
        {LoginItemState::notInApplications,
         "To have Pelloro open when you log in, move it to Applications from Settings."},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(FirstRunScreen::footer(row.state), row.opening + settings);
        FirstRunScreen screen;
        screen.loginItem = row.state;
        // The screen's trayAvailable keeps its default here, which has to agree with the
        // one-argument footer above: both use the wording for a desktop with a tray.
        EXPECT_TRUE(showsText(screens::shown(screen), row.opening + settings));
    }
}

TEST(FirstRunScreen, WithoutATrayOrAShortcutItSaysHowToReachPelloro) {
    const std::string taken = "Another app already uses Ctrl+Super+M. Pick another shortcut.";
    const std::string command = "/opt/pelloro/pelloro --toggle";
    const std::string noTray = "Pelloro opens when you log in. Your desktop shows no tray, so Settings opens "
                               "when you start Pelloro again from your applications menu.";
    // The second argument tells whether there is a tray. Without one the sentence about Settings
    // changes, while the one about login stays.
    EXPECT_EQ(FirstRunScreen::footer(LoginItemState::on, false), noTray);

    FirstRunScreen screen;
    screen.recorder.shortcut = Shortcut::standard;
    screen.loginItem = LoginItemState::on;
    screen.trayAvailable = false;
    screen.shortcutTaken = taken;
    screen.toggleCommand = command;
    const View tree = screens::shown(screen);
    // The heading depends on the tray too: with one, the first text is "Pelloro is in your tray".
    EXPECT_EQ(texts(tree)[0], "Pelloro is running");
    EXPECT_TRUE(showsText(tree, noTray));
    // The reason and the offer form a single text, and the command to copy is looked for as a text
    // of its own.
    EXPECT_TRUE(showsText(tree, taken +
                                    " Or add a shortcut in your desktop’s keyboard settings that runs this "
                                    "command:"));
    EXPECT_TRUE(showsText(tree, command));

    // Now the same facts by way of the model: the tray and the taken shortcut are read from it,
    // while the command is handed to `of` as an argument.
    AppModel model;
    model.trayAvailable.set(false);
    model.shortcutTaken.set(taken);
    const auto read = FirstRunScreen::of(
        model, {}, [] {}, command);
    EXPECT_FALSE(read.trayAvailable);
    EXPECT_EQ(read.shortcutTaken, taken);
    EXPECT_EQ(read.toggleCommand, command);
}

TEST(FirstRunScreen, OpenPelloroIsTheDefaultButtonAndTheCardsRecordTheShortcut) {
    int opened = 0;
    FirstRunScreen screen;
    screen.recorder.shortcut = Shortcut::standard;
    screen.openPelloro = [&] { ++opened; };
    const View tree = screens::shown(screen);
    const auto open = findButton(tree, "Open Pelloro");
    // Ends the test when the button is missing, because the lines below dereference the optional.
    ASSERT_TRUE(open);
    EXPECT_EQ(open->node().key, ButtonKey::defaultAction) << "Return presses it";
    EXPECT_EQ(screens::lookOf(*open), Look::primaryLarge);
    open->press();
    EXPECT_EQ(opened, 1);
    const auto shown = texts(tree);
    // The texts are pinned by index from the top, so a text added above the shortcut row fails
    // here.
    EXPECT_EQ(shown[0], "Pelloro is in your tray");
    // One text with a line break inside, not two: index 2 is already the title of the row.
    EXPECT_EQ(shown[1],
              "Open your inbox over any app with one shortcut.\nSign in once, and new mail comes to you.");
    EXPECT_EQ(shown[2], "Shortcut");
    EXPECT_EQ(shown[3], "Press it anywhere to show or hide Pelloro.");
    EXPECT_TRUE(findButton(tree, "Shortcut"));
    // The app's icon, 76 points, whether or not the desktop has it: the layout never shifts.
    ASSERT_FALSE(all<Image>(tree).empty());
    EXPECT_EQ(all<Image>(tree)[0]->size, 76);
}

TEST(FirstRunScreen, ReadsTheModel) {
    AppModel model;
    // The names differ on the two sides: Permission::allowed in the model is NotificationState::on
    // on the screen.
    model.notificationPermission.set(AppModel::Permission::allowed);
    model.loginItem.set(LoginItemState::on);
    // Control alone, so it can't be mistaken for Shortcut::standard, which shows as Ctrl+Super+M.
    model.shortcut.set(Shortcut{40, Shortcut::Modifiers::control});
    const auto screen = FirstRunScreen::of(model, {}, [] {});
    EXPECT_EQ(screen.notifications, NotificationState::on);
    EXPECT_EQ(screen.loginItem, LoginItemState::on);
    EXPECT_EQ(screen.recorder.shortcut, model.shortcut.get());
}

TEST(AboutScreen, TheCopyrightIsTheBundlesNoticeWhenItHasOne) {
    EXPECT_EQ(AboutScreen::copyrightFrom("© 2026 Example GmbH"), "© 2026 Example GmbH");
    EXPECT_EQ(AboutScreen::copyrightFrom(""), "") << "an empty notice is shown as it is";
    // Only an absent notice falls back to the built-in text; the empty string above counts as
    // present.
    EXPECT_EQ(AboutScreen::copyrightFrom(std::nullopt), AboutScreen::builtInCopyright);
    // Just the name is required, so the rest of the built-in wording can change without touching
    // this test.
    EXPECT_NE(std::string(AboutScreen::builtInCopyright).find("Pelloro"), std::string::npos);
}

TEST(AboutScreen, NameVersionLinesAndLinks) {
    std::vector<std::string> opened;
    // Designated initializers have to follow the order in which AboutScreen declares its fields,
    // so reordering those stops this from compiling.
    const View tree =
        screens::shown(AboutScreen{.version = "0 (0)",
                                   .update = AppModel::Update::idle(),
                                   .inApplications = true,
                                   .actions = {},
                                   .now = {},
                                   .site = "https://app.pelloro.example",
                                   .siteName = "app.pelloro.example",
                                   .copyright = "© 2025 Pelloro. All rights reserved.",
                                   .openURL = [&](std::string address) { opened.push_back(address); }});
    // The complete list, so an extra text fails as well as a missing one. With an idle update the
    // line offers "Check for Updates".
    EXPECT_EQ(texts(tree),
              (std::vector<std::string>{"Pelloro", "Version 0 (0)", "Check for Updates",
                                        "Business email on your own domain.", "app.pelloro.example",
                                        "Help center", "© 2025 Pelloro. All rights reserved."}));
    EXPECT_TRUE(findText(tree, "Version 0 (0)")->selectable) << "the version can be copied";
    EXPECT_EQ(screens::lookOf(tree, "app.pelloro.example"), Look::link);
    EXPECT_EQ(screens::lookOf(tree, "Help center"), Look::link);
    findButton(tree, "app.pelloro.example")->press();
    findButton(tree, "Help center")->press();
    // What a link shows and what it opens are separate: the first button is labelled with siteName
    // but opens `site`, and the help link opens `site` with "/help" added.
    EXPECT_EQ(opened,
              (std::vector<std::string>{"https://app.pelloro.example", "https://app.pelloro.example/help"}));
    ASSERT_FALSE(all<Image>(tree).empty());
    EXPECT_EQ(all<Image>(tree)[0]->size, 96);
}

TEST(AboutScreen, TheUpdateLineFollowsTheState) {
    const Date now{};
    AboutScreen about{.version = "1", .update = AppModel::Update::downloading("1.5", 0.42), .now = now};
    const View downloading = screens::shown(about);
    // The expected percentage comes from UpdateWords::percent, so this checks that it stands on
    // the line, not how 0.42 is written.
    EXPECT_TRUE(showsText(downloading, "Downloading version 1.5… " + UpdateWords::percent(0.42)));
    // The count is asserted first because the next line reads element 0.
    ASSERT_EQ(all<Transition>(downloading).size(), 1u);
    EXPECT_EQ(all<Transition>(downloading)[0]->width, 160);
    // The time of the check equals the screen's `now`, so no time has passed between the two. The
    // changed screen must be resolved again for the new state to show.
    about.update = AppModel::Update::upToDate(now);
    EXPECT_TRUE(showsText(screens::shown(about), "Up to date"));
}

} // namespace
} // namespace pelloro
