/*
 * Drives the window host on fakes: a test opens a window, acts as a user would by pressing a
 * label, closing it or taking its focus, and then reads what the fakes noted. One fixture ties a
 * model, a window factory, a queue and a report log to the host, and actions the host reaches
 * leave their names in a list. Changes to the model flow back into the open windows, whose trees
 * are read anew after each step. Tests move time and deferred work themselves through the fake
 * queue.
 */
#include "Fakes/FakeAppearance.h"
#include "Fakes/FakeKeyCatcher.h"
#include "Fakes/FakeKeyboardLayout.h"
#include "Fakes/FakeMainQueue.h"
#include "Fakes/FakeScreenWindow.h"
#include "Fakes/FakeSettingsStore.h"
#include "Fakes/FakeWorkspace.h"
#include "Pelloro/Model/SettingsKeys.h"
#include "Pelloro/Windows/UpdateWords.h"
#include "Pelloro/Windows/WindowHost.h"
#include "PelloroCore/KeyCode.h"
#include "ScreenReading.h"
#include "Support/ReportsSince.h"

#include <gtest/gtest.h>

namespace pelloro {
namespace {

using namespace view;
using M = Shortcut::Modifiers;

// The host on fakes, with the actions it reaches noted in `ran`.
struct Hosting {
    // The body runs after all members are built, so the host already holds the model when the
    // action table arrives. The callbacks capture `this` and are valid only while this object
    // lives.
    Hosting() {
        AppModel::Actions table;
        table.pauseShortcut = [this](bool paused) { ran.push_back(paused ? "pause" : "resume"); };
        // Plays a save that succeeds: the shortcut goes into the model, so the window can show it,
        // and nullopt comes back instead of a message.
        table.setShortcut = [this](Shortcut shortcut) -> std::optional<std::string> {
            ran.push_back("setShortcut " + shortcut.display());
            model.shortcut.set(shortcut);
            return std::nullopt;
        };
        table.moveToApplications = [this] { ran.push_back("move"); };
        model.actions.set(table);
    }

    // Windows are numbered in the order they were made. `at` throws for a window that doesn't
    // exist, so a wrong index fails the test instead of reading past the end.
    FakeScreenWindow& window(std::size_t index) { return *windows.made.at(index); }
    View tree(std::size_t index) { return screens::shown(window(index).tree()); }
    // Gives false when no button has the label, because `&&` then skips the press.
    bool press(std::size_t index, const std::string& label) {
        const View shown = tree(index);
        const auto button = findButton(shown, label);
        return button && button->press();
    }

    // The order of the members matters: `reports` needs `reporter`, `navigation` needs
    // `appearance`, and `host` refers to nearly all of them. It comes last, so it is built after
    // them and destroyed before them.
    AppModel model;
    FakeScreenWindows windows;
    FakeSettingsStore settings;
    Reporter reporter;
    ReportsSince reports{reporter};
    FakeMainQueue queue;
    FakeAppearance appearance;
    KeyboardNavigation navigation{appearance};
    FakeKeyCatcher keys;
    FakeKeyboardLayout layout;
    FakeWorkspace workspace;
    std::vector<std::string> ran;
    // The host's services on these fakes, for `on`.
    WindowHost::Services services(AppModel& on) {
        // Only the model varies. A second host made from these services puts its windows in the
        // same `made` list and its reports in the same log.
        return {.model = on,
                .windows = windows,
                .settings = settings,
                .reporter = reporter,
                .queue = queue,
                .navigation = navigation,
                .keys = keys,
                .layout = layout,
                .workspace = workspace};
    }
    // `place` comes back as the "from" property in the Move window's reports.
    WindowHost host{services(model),
                    {.version = "1.4 (57)",
                     .place = "downloads",
                     .site = "https://app.pelloro.example",
                     .siteName = "app.pelloro.example",
                     .copyright = "© Pelloro"}};
};

// Lets a test use the members of `Hosting` directly. The table tests make a `Hosting` for each row
// instead, so that no row inherits windows or reports from the one before.
class WindowHostTest : public ::testing::Test, public Hosting {};

TEST_F(WindowHostTest, SettingsAndAboutAreMadeOnceAndShownAgain) {
    // Switched on first, so that opening Settings has something to switch off.
    navigation.setActive(true);
    host.openSettings();
    EXPECT_FALSE(navigation.active()) << "no focus ring until the user presses Tab";
    host.openSettings();
    host.openAbout();
    host.openAbout();
    ASSERT_EQ(windows.made.size(), 2u);
    EXPECT_EQ(window(0).style.title, "Pelloro Settings");
    EXPECT_TRUE(window(0).style.titleShown);
    EXPECT_EQ(window(1).style.title, "About Pelloro");
    EXPECT_FALSE(window(1).style.titleShown);
    EXPECT_EQ(window(0).shows, 2);
    EXPECT_EQ(window(1).shows, 2);
    // Settings reports each opening, the second one included. About's two openings leave nothing
    // in the log.
    EXPECT_EQ(reports.names(), (std::vector<std::string>{"settings opened", "settings opened"}));

    // Closed, they come back as the same window.
    window(0).userCloses();
    host.openSettings();
    EXPECT_EQ(windows.made.size(), 2u);
    EXPECT_TRUE(window(0).visible());
}

TEST_F(WindowHostTest, AboutsLinksOpenInTheBrowserAndItsVersionIsTheBuilds) {
    host.openAbout();
    EXPECT_TRUE(showsText(tree(0), "Version 1.4 (57)"));
    EXPECT_TRUE(showsText(tree(0), "© Pelloro"));
    EXPECT_TRUE(press(0, "app.pelloro.example"));
    EXPECT_TRUE(press(0, "Help center"));
    // The help address is the site from the host's details with "/help" added.
    EXPECT_EQ(workspace.opened,
              (std::vector<std::string>{"https://app.pelloro.example", "https://app.pelloro.example/help"}));
    EXPECT_TRUE(window(0).visible()) << "the window stays open";
}

TEST_F(WindowHostTest, TheWelcomeWindowStoresTheFirstRunAndFinishesIntoThePanel) {
    std::vector<std::string> finished;
    host.openFirstRun([&] { finished.push_back("panel"); });
    // The setting is stored when the window opens, not when it finishes, so a Welcome window the
    // user never finishes still counts as the first run.
    EXPECT_EQ(settings.get<bool>(SettingsKeys::firstRunDone.name), true);
    ASSERT_EQ(windows.made.size(), 1u);
    EXPECT_EQ(window(0).style.title, "Welcome to Pelloro");
    EXPECT_EQ(reports.names(), std::vector<std::string>{"first run shown"});

    // Empties the log, so the names read below come from finishing alone.
    reports.forget();
    EXPECT_TRUE(press(0, "Open Pelloro"));
    EXPECT_FALSE(window(0).visible());
    EXPECT_EQ(reports.names(), std::vector<std::string>{"first run finished"});
    EXPECT_EQ(finished, std::vector<std::string>{"panel"});

    // Another first run makes a new window.
    host.openFirstRun([] {});
    // Unlike Settings and About, which reuse their window.
    EXPECT_EQ(windows.made.size(), 2u);
}

// The Move window's ways out, by the move's state when the user leaves.
TEST(WindowHost, TheMoveWindowLeavesOnceAndNotWhileMoving) {
    struct Row {
        AppModel::Move move;
        bool closeButton;
        bool continues;
    };
    const Row rows[] = {
        {AppModel::Move::idle(), false, true},
        {AppModel::Move::idle(), true, true},
        {AppModel::Move::moving(), false, false},
        {AppModel::Move::moving(), true, false},
        {AppModel::Move::failed("No space."), false, true},
        {AppModel::Move::failed("No space."), true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(static_cast<int>(row.move.state)) +
                     (row.closeButton ? " close" : " Not Now"));
        Hosting t;
        int continued = 0;
        t.host.openMoveToApplications([&] { ++continued; });
        ASSERT_EQ(t.windows.made.size(), 1u);
        auto& move = t.window(0);
        EXPECT_EQ(move.style.title, "Move Pelloro to Applications");
        EXPECT_EQ(t.reports.events().back().name, "move to Applications offered");
        EXPECT_EQ(t.reports.events().back().props, (ReportProps{{"from", "downloads"}}));
        t.model.move.set(row.move);
        t.reports.forget();
        // Leaves twice, since a second "Not Now" or close must neither run the continuation nor
        // report again.
        for (int twice = 0; twice < 2; ++twice) {
            if (row.closeButton)
                move.userCloses();
            else
                t.press(0, "Not Now");
        }
        EXPECT_EQ(continued, row.continues ? 1 : 0);
        EXPECT_EQ(t.reports.names(), row.continues ? std::vector<std::string>{"move to Applications declined"}
                                                   : std::vector<std::string>{});
        // The rows that don't continue have no report, so there is no first event to read.
        if (row.continues) {
            EXPECT_EQ(t.reports.events()[0].props, (ReportProps{{"from", "downloads"}}));
        }
        // Only "Not Now" during a move leaves the window up. The close button hides it even then,
        // but the launch doesn't go on.
        EXPECT_EQ(move.visible(), !row.continues && !row.closeButton);
        t.queue.runPending();
    }
}

TEST_F(WindowHostTest, AMoveWindowClosedWhileMovingContinuesTheLaunchWhenTheMoveFails) {
    int continued = 0;
    model.inApplications.set(false);
    host.openMoveToApplications([&] { ++continued; });
    EXPECT_TRUE(press(0, "Move to Applications"));
    EXPECT_EQ(ran, std::vector<std::string>{"move"});
    model.move.set(AppModel::Move::moving());
    reports.forget();
    // Closing during a move neither continues nor reports; the window's continuation stays pending
    // until the move's state changes.
    window(0).userCloses();
    EXPECT_EQ(continued, 0) << "the outcome decides";

    model.move.set(AppModel::Move::failed("Couldn’t move Pelloro to Applications."));
    EXPECT_EQ(continued, 1) << "the Welcome window follows, as after Not Now";
    EXPECT_TRUE(reports.names().empty()) << "a failed move is not the user declining";
    // Goes through a second failure to show that the first one used up the continuation: the count
    // stays at 1.
    model.move.set(AppModel::Move::idle());
    model.move.set(AppModel::Move::failed("Again."));
    EXPECT_EQ(continued, 1);

    // The failure stays where the user can see it and try again.
    host.openSettings();
    // Settings is the second window made, hence index 1. It reads the move's state from the model,
    // so it shows the latest message, not the first.
    EXPECT_TRUE(showsText(tree(1), "Again."));
    EXPECT_TRUE(findButton(tree(1), "Move to Applications"));
}

TEST_F(WindowHostTest, AMoveWindowClosedWhileAMoveSucceedsNeverContinues) {
    int continued = 0;
    host.openMoveToApplications([&] { ++continued; });
    model.move.set(AppModel::Move::moving());
    window(0).userCloses();
    // Ten minutes pass on the fake clock with the state still at moving, so a continuation started
    // by a timeout would show up here.
    queue.advance(Seconds(600));
    EXPECT_EQ(continued, 0) << "the app relaunches from Applications instead";
}

TEST_F(WindowHostTest, EachMoveWindowKeepsItsOwnWayOut) {
    std::vector<std::string> continued;
    host.openMoveToApplications([&] { continued.push_back("first"); });
    host.openMoveToApplications([&] { continued.push_back("second"); });
    ASSERT_EQ(windows.made.size(), 2u);
    EXPECT_TRUE(press(0, "Not Now"));
    // Runs what was put off to a later turn before looking at the second window, so a late effect
    // of the first window's leaving would be seen.
    queue.runPending();
    EXPECT_TRUE(window(1).visible()) << "the second window stays";
    EXPECT_EQ(window(1).closes, 0);
    EXPECT_EQ(continued, std::vector<std::string>{"first"});

    window(1).userCloses();
    EXPECT_EQ(continued, (std::vector<std::string>{"first", "second"})) << "its close is still watched";
}

TEST(WindowHost, RecordingNeverOutlivesItsWindow) {
    struct Row {
        const char* what;
        std::function<void(Hosting&)> open;
        std::function<void(Hosting&)> leave;
    };
    auto settingsWindow = [](Hosting& t) { t.host.openSettings(); };
    auto welcome = [](Hosting& t) { t.host.openFirstRun([] {}); };
    // Each row is a way to open a window with a shortcut recorder and a way to leave it. Losing
    // the focus ends a recording just as closing does, though the window isn't closed.
    const Row rows[] = {
        {"Settings closed", settingsWindow, [](auto& t) { t.window(0).userCloses(); }},
        {"Settings loses the focus", settingsWindow, [](auto& t) { t.window(0).losesFocus(); }},
        {"Welcome closed", welcome, [](auto& t) { t.window(0).userCloses(); }},
        {"Welcome loses the focus", welcome, [](auto& t) { t.window(0).losesFocus(); }},
        {"Welcome finished", welcome, [](auto& t) { t.press(0, "Open Pelloro"); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Hosting t;
        row.open(t);
        // Pressing the shortcut starts the recording: the keys are caught and the global shortcut
        // is paused, which puts "pause" first in `ran`.
        ASSERT_TRUE(t.press(0, "Shortcut"));
        EXPECT_TRUE(t.keys.catching());
        EXPECT_TRUE(showsText(t.tree(0), "Press keys"));
        row.leave(t);
        EXPECT_FALSE(t.keys.catching()) << "keys reach the rest of the app again";
        EXPECT_EQ(t.ran, (std::vector<std::string>{"pause", "resume"}))
            << "the global shortcut answers again";
        // A full shortcut typed after the end must go unhandled, so `type` gives false and nothing
        // joins "pause" and "resume".
        EXPECT_FALSE(t.keys.type({KeyStroke::Kind::keyDown, std::uint16_t(40), M::control | M::option}));
        EXPECT_EQ(t.ran.size(), 2u) << "no save after the end";
        EXPECT_TRUE(showsText(t.tree(0), "Ctrl")) << "back to the shortcut's caps";
    }
}

TEST_F(WindowHostTest, ARecordedShortcutIsSavedAndShown) {
    host.openSettings();
    EXPECT_TRUE(press(0, "Shortcut"));
    keys.type({KeyStroke::Kind::modifiersChanged, std::nullopt, M::control | M::option});
    // Texts are read by position here, so a text added above the shortcut in Settings would move
    // these indexes.
    EXPECT_EQ(texts(tree(0))[3], "Ctrl") << "the held keys";
    EXPECT_EQ(texts(tree(0))[4], "Alt");
    keys.type({KeyStroke::Kind::keyDown, std::uint16_t(40), M::control | M::option});
    // The save comes before "resume", so the global shortcut answers again only once the new keys
    // are in place. Key code 40 reads as K on the fake layout.
    EXPECT_EQ(ran, (std::vector<std::string>{"pause", "setShortcut Ctrl+Alt+K", "resume"}));
    EXPECT_EQ(findText(tree(0), "K")->string, "K");
    EXPECT_EQ(model.shortcut.get(), (Shortcut{40, M::control | M::option}));
}

TEST_F(WindowHostTest, TheScreenIsDrawnAnewWhenTheModelChanges) {
    host.openSettings();
    const int before = window(0).fakeHost().updates;
    model.loginItem.set(LoginItemState::needsApproval);
    model.notificationPermission.set(AppModel::Permission::allowed);
    model.delivery.set(AppModel::Delivery::on);
    // Three changes give exactly three updates: they aren't gathered into one, and none draws
    // twice.
    EXPECT_EQ(window(0).fakeHost().updates, before + 3);
    EXPECT_TRUE(showsText(tree(0), "The desktop is waiting for your approval in its startup applications."));
    EXPECT_TRUE(findButton(tree(0), "Send a Test"));
}

TEST_F(WindowHostTest, TheUpdateRowsAreDrawnAnewEachMinuteOnlyWhileShown) {
    const Date checked = queue.wallNow();
    model.update.set(AppModel::Update::upToDate(checked));
    host.openAbout();
    auto& about = window(0);
    const int before = about.fakeHost().updates;
    // The first step goes only to the end of the current minute, whatever second the fake clock
    // starts on. After that the updates are 60 s apart.
    queue.advance(UpdateWords::untilNextMinute(queue.wallNow()));
    EXPECT_EQ(about.fakeHost().updates, before + 1) << "at the start of the minute";
    queue.advance(Seconds(60));
    EXPECT_EQ(about.fakeHost().updates, before + 2);
    EXPECT_EQ(allModifiers<Help>(tree(0))[0]->text, UpdateWords::checked(checked, queue.wallNow()));
    about.userCloses();
    // Ten more minutes would bring ten more updates if closing the window didn't stop them.
    queue.advance(Seconds(600));
    EXPECT_EQ(about.fakeHost().updates, before + 2) << "nothing while hidden";
}

TEST_F(WindowHostTest, AControlThatStillHasTheFocusOnTheNextTurnIsReported) {
    host.openSettings();
    queue.runPending();
    // With no control focused, running the queue adds no report beyond the opening itself.
    EXPECT_TRUE(reports.names() == std::vector<std::string>{"settings opened"});

    reports.forget();
    host.openAbout();
    // Set after the window opens and before the queue runs, so the check the host put off to the
    // next turn finds a control focused.
    window(1).focused = "toggle";
    window(1).focusSticks = true;
    queue.runPending();
    ASSERT_EQ(reports.names(), std::vector<std::string>{"window opened with a control focused"});
    EXPECT_EQ(reports.events()[0].level, ReportEvent::Level::warn);
    EXPECT_EQ(reports.events()[0].props, (ReportProps{{"window", "About Pelloro"}, {"control", "toggle"}}));
}

TEST_F(WindowHostTest, ButtonsReachActionsFilledInAfterTheWindowWasMade) {
    AppModel late;
    // Shares the fake windows with `host`, which has opened none, so this host's Settings is
    // window 0. `late` is declared first and so outlives it.
    WindowHost lateHost{services(late), {}};
    lateHost.openSettings();
    // The tree is read once and kept. Both presses go through this same copy, so its button has to
    // look the action up when pressed, not when built.
    const View before = tree(0);
    findButton(before, "Turn On")->press(); // nothing to reach yet
    AppModel::Actions table;
    int asked = 0;
    table.allowNotifications = [&] { ++asked; };
    late.actions.set(table);
    findButton(before, "Turn On")->press();
    EXPECT_EQ(asked, 1) << "the same button, not rebuilt";
}

} // namespace
} // namespace pelloro
