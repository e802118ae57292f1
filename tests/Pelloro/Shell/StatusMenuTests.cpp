/*
 * Follows the menu through its two steps: StatusMenu::situation reads an AppModel into flags and a
 * shortcut, and StatusMenu::entries turns such a situation, together with the model, into rows.
 * The first tests drive the model and compare situations, the layout table starts from situations
 * built by hand and compares the rows as one line of text, and the rest pick rows by title to run
 * them or check their keys. What a row does is seen through an action table set on the model,
 * whose closures write into a vector owned by the test. That vector has to outlive the runs,
 * because the closures hold it by reference.
 */
#include "Pelloro/Shell/StatusMenu.h"
#include "PelloroCore/KeyCode.h"

#include <gtest/gtest.h>

using namespace pelloro;
using Entry = StatusMenu::Entry;
using Modifiers = Shortcut::Modifiers;

namespace {

// An action table that writes down every call, with its argument, under a label.
AppModel::Actions recordingActions(std::vector<std::string>& calls, const std::string& label = "") {
    AppModel::Actions actions;
    // The inner closure takes label and name by value, since both are gone by the time an action
    // runs; only calls is a reference, to the caller's vector.
    auto plain = [&calls, label](std::string name) {
        return [&calls, label, name] { calls.push_back(label + name); };
    };
    // The argument follows a colon, so openPage run with /inbox/compose is written down as
    // "openPage:/inbox/compose" and a wrong argument fails a comparison just as a wrong call does.
    auto withText = [&calls, label](std::string name) {
        return
            [&calls, label, name](std::string argument) { calls.push_back(label + name + ":" + argument); };
    };
    actions.togglePanel = plain("togglePanel");
    actions.showPanel = plain("showPanel");
    actions.openSettings = plain("openSettings");
    actions.openAbout = plain("openAbout");
    actions.quit = plain("quit");
    actions.openPage = withText("openPage");
    actions.enterFullScreen = withText("enterFullScreen");
    actions.leaveFullScreen = withText("leaveFullScreen");
    actions.restartToUpdate = plain("restartToUpdate");
    actions.downloadUpdate = plain("downloadUpdate");
    actions.moveToApplications = plain("moveToApplications");
    return actions;
}

// The rows as one line: titles, "--" for separators, "(note)" before a note's text.
std::string layout(const std::vector<Entry>& entries) {
    std::string text;
    for (const auto& entry : entries) {
        // The bar goes in front of a row once there is text before it, so an item, a separator and
        // an item read "A | -- | B".
        if (!text.empty())
            text += " | ";
        switch (entry.kind) {
        case Entry::Kind::separator:
            text += "--";
            break;
        case Entry::Kind::note:
            text += "(note) " + entry.title;
            break;
        case Entry::Kind::item:
            text += entry.title;
            break;
        }
    }
    return text;
}

// Gives the first row with this title and throws when there is none, so a missing row fails the
// test by name. The reference points into entries: it is good only while that vector lives
// unchanged, and for a temporary vector that means until the end of the statement.
const Entry& titled(const std::vector<Entry>& entries, std::string_view title) {
    for (const auto& entry : entries)
        if (entry.title == title)
            return entry;
    throw std::runtime_error("no row titled " + std::string(title));
}

using Situation = StatusMenu::Situation;

// A situation with no shortcut and the named flags set.
Situation flagged(std::initializer_list<bool Situation::*> flags) {
    Situation situation;
    // Each flag is a pointer to a bool member, and .* sets that member alone; the ones not named
    // keep their defaults, so an empty list gives a default situation.
    for (auto flag : flags)
        situation.*flag = true;
    return situation;
}

// The counterpart of flagged: the shortcut is given, with nullopt for none, and the flags keep
// their defaults.
Situation withShortcut(std::optional<Shortcut> shortcut) {
    Situation situation;
    situation.openShortcut = shortcut;
    return situation;
}

// Written the way layout writes it, with the mark in front, so the expected lines also check that
// this row is a note and not an item.
constexpr const char* offlineNote =
    "(note) Offline. Pelloro shows the mail it kept and catches up when you’re back.";

TEST(StatusMenuSituation, ReadsTheModel) {
    AppModel model;
    model.notificationPermission.set(AppModel::Permission::allowed);
    // Only the permission was set, so the other fields pin down what a new model starts with: the
    // standard shortcut, online, no full screen, no update to act on, and inside Applications.
    EXPECT_EQ(StatusMenu::situation(model), (StatusMenu::Situation{.openShortcut = Shortcut::standard,
                                                                   .notificationsOff = false,
                                                                   .isOffline = false,
                                                                   .inFullScreen = false,
                                                                   .updateReady = false,
                                                                   .outsideApplications = false,
                                                                   .manualUpdate = false}));

    // From here each field but manualUpdate gets a value other than the one above, so a field that
    // isn't read from the model shows up. manualUpdate stays false because the update is ready,
    // not manual.
    Shortcut f5{96, Modifiers::shift};
    model.shortcut.set(f5);
    model.online.set(false);
    model.fullScreen.set(true);
    model.update.set(AppModel::Update::ready("2.0"));
    model.inApplications.set(false);
    // A permission that was never asked for counts as notifications off just as a denied one does.
    for (auto permission : {AppModel::Permission::notAsked, AppModel::Permission::denied}) {
        model.notificationPermission.set(permission);
        EXPECT_EQ(StatusMenu::situation(model), (StatusMenu::Situation{.openShortcut = f5,
                                                                       .notificationsOff = true,
                                                                       .isOffline = true,
                                                                       .inFullScreen = true,
                                                                       .updateReady = true,
                                                                       .outsideApplications = true,
                                                                       .manualUpdate = false}));
    }
}

// A manual update sets manualUpdate and leaves updateReady alone, so one update state never asks
// for both the download and the restart row.
TEST(StatusMenuSituation, ManualUpdateCountsOnlyInApplications) {
    AppModel model;
    model.update.set(AppModel::Update::manual("2.0"));
    EXPECT_TRUE(StatusMenu::situation(model).manualUpdate);
    EXPECT_FALSE(StatusMenu::situation(model).updateReady);
    // The update in the model is still the manual one; leaving Applications is enough to clear the
    // flag.
    model.inApplications.set(false);
    EXPECT_FALSE(StatusMenu::situation(model).manualUpdate);
    // Other update states never count.
    model.inApplications.set(true);
    // The model is back in Applications for this loop. Outside, manualUpdate is false even for a
    // manual update, and the checks would prove nothing.
    for (auto update :
         {AppModel::Update::idle(), AppModel::Update::checking(), AppModel::Update::downloading("2.0", 0.5),
          AppModel::Update::installing("2.0"), AppModel::Update::failed("No network")}) {
        model.update.set(update);
        EXPECT_FALSE(StatusMenu::situation(model).manualUpdate);
        EXPECT_FALSE(StatusMenu::situation(model).updateReady);
    }
}

// One case of the layout table. The name becomes part of the test's name, so it must be unique and
// hold only letters, digits and underscores, as GoogleTest asks.
struct LayoutRow {
    const char* name;
    StatusMenu::Situation situation;
    std::string expected;
};

class StatusMenuLayout : public testing::TestWithParam<LayoutRow> {};

TEST_P(StatusMenuLayout, ShowsTheRowsWhoseConditionHolds) {
    // A new model for each case, so the rows differ by the situation alone.
    AppModel model;
    EXPECT_EQ(layout(StatusMenu::entries(GetParam().situation, model)), GetParam().expected);
}

// The start of the menu outside full screen. In full screen the second row reads Exit Full Screen,
// so those cases spell the start out.
const std::string head = "Open Pelloro | Enter Full Screen | New Message";
// Brings its own leading separator. A case with attention rows therefore adds one more in front of
// them, as in head, "--", "Restart to Update", tail, and a case without them is just head and
// tail.
const std::string tail = "-- | Settings… | About Pelloro | -- | Quit Pelloro";

// The cases set flags alone first and then together, which fixes the order inside the attention
// block: the restart, the move, the notifications, the offline note. The last case sets all six
// flags, yet shows four attention rows, because full screen only renames a row and the download
// gives way to the move. The lambda at the end names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    Table, StatusMenuLayout,
    testing::Values(
        // Everything in order: no attention block, one separator before Settings, one before Quit.
        LayoutRow{"AllInOrder", flagged({}), head + " | " + tail},
        LayoutRow{"FullScreen", flagged({&Situation::inFullScreen}),
                  "Open Pelloro | Exit Full Screen | New Message | " + tail},
        LayoutRow{"UpdateReady", flagged({&Situation::updateReady}),
                  head + " | -- | Restart to Update | " + tail},
        LayoutRow{"OutsideApplications", flagged({&Situation::outsideApplications}),
                  head + " | -- | Move to Applications | " + tail},
        LayoutRow{"ManualUpdate", flagged({&Situation::manualUpdate}),
                  head + " | -- | Download Update… | " + tail},
        // A situation built by hand may carry both; the move is offered instead of the download.
        LayoutRow{"OutsideWithManualUpdate",
                  flagged({&Situation::outsideApplications, &Situation::manualUpdate}),
                  head + " | -- | Move to Applications | " + tail},
        LayoutRow{"NotificationsOff", flagged({&Situation::notificationsOff}),
                  head + " | -- | Turn On Notifications… | " + tail},
        LayoutRow{"Offline", flagged({&Situation::isOffline}),
                  head + " | -- | " + offlineNote + " | " + tail},
        LayoutRow{"OfflineWithNotificationsOff",
                  flagged({&Situation::notificationsOff, &Situation::isOffline}),
                  head + " | -- | Turn On Notifications… | " + offlineNote + " | " + tail},
        LayoutRow{
            "Everything",
            flagged({&Situation::notificationsOff, &Situation::isOffline, &Situation::inFullScreen,
                     &Situation::updateReady, &Situation::outsideApplications, &Situation::manualUpdate}),
            "Open Pelloro | Exit Full Screen | New Message | -- | Restart to Update | Move to Applications | "
            "Turn On Notifications… | " +
                std::string(offlineNote) + " | " + tail}),
    [](const testing::TestParamInfo<LayoutRow>& param) { return std::string(param.param.name); });

// Runs both steps on a model, where the layout table skips the first. Outside Applications the
// situation has manualUpdate already cleared and the move is offered; back inside, the same update
// brings the download row.
TEST(StatusMenu, ModelOutsideApplicationsWithManualUpdateOffersTheMove) {
    AppModel model;
    // Keeps the notifications row out of the expected lines.
    model.notificationPermission.set(AppModel::Permission::allowed);
    model.update.set(AppModel::Update::manual("2.0"));
    model.inApplications.set(false);
    EXPECT_EQ(layout(StatusMenu::entries(StatusMenu::situation(model), model)),
              head + " | -- | Move to Applications | " + tail);
    model.inApplications.set(true);
    EXPECT_EQ(layout(StatusMenu::entries(StatusMenu::situation(model), model)),
              head + " | -- | Download Update… | " + tail);
}

TEST(StatusMenu, EachItemRunsItsActionWithItsArgument) {
    AppModel model;
    std::vector<std::string> calls;
    model.actions.set(recordingActions(calls));
    // Two flags are left out on purpose: inFullScreen would turn Enter Full Screen into Exit Full
    // Screen, and outsideApplications would replace the download with the move. Their rows are
    // built separately below.
    Situation everything = flagged({&Situation::notificationsOff, &Situation::isOffline,
                                    &Situation::updateReady, &Situation::manualUpdate});
    auto entries = StatusMenu::entries(everything, model);
    struct Case {
        const char* title;
        const char* call;
    };
    // Turn On Notifications… and Settings… both expect openSettings, so the recorded call can't
    // tell them apart; the title in the failure message does.
    for (auto [title, call] : {
             Case{"Open Pelloro", "showPanel"},
             Case{"Enter Full Screen", "enterFullScreen:menu bar menu"},
             Case{"New Message", "openPage:/inbox/compose"},
             Case{"Restart to Update", "restartToUpdate"},
             Case{"Download Update…", "downloadUpdate"},
             Case{"Turn On Notifications…", "openSettings"},
             Case{"Settings…", "openSettings"},
             Case{"About Pelloro", "openAbout"},
             Case{"Quit Pelloro", "quit"},
         }) {
        // Emptied before each row, so the comparison with a single call also fails when a row runs
        // its action twice or runs another one as well.
        calls.clear();
        titled(entries, title).run();
        EXPECT_EQ(calls, std::vector<std::string>{call}) << title;
    }

    calls.clear();
    // The rows are a temporary here. It lives until the end of the statement, so the reference
    // from titled still holds while run is called.
    titled(StatusMenu::entries(flagged({&Situation::inFullScreen}), model), "Exit Full Screen").run();
    titled(StatusMenu::entries(flagged({&Situation::outsideApplications}), model), "Move to Applications")
        .run();
    EXPECT_EQ(calls, (std::vector<std::string>{"leaveFullScreen:menu bar menu", "moveToApplications"}));

    // Separators and the note do nothing.
    calls.clear();
    // The situation behind these rows includes isOffline, so the loop meets the note as well as
    // the separators. run has to be callable on them too.
    for (const auto& entry : entries)
        if (entry.kind != Entry::Kind::item)
            entry.run();
    EXPECT_TRUE(calls.empty());
}

// A row looks its action up when it runs and doesn't keep the one it was built with. The labels
// tell which table answered: the same rows give "first showPanel" under the first table and
// "second quit" once the second has been set.
TEST(StatusMenu, ItemsUseTheActionTableOfTheMomentTheyRun) {
    AppModel model;
    std::vector<std::string> calls;
    // Built while the table still holds its no-ops, as a menu could be before the launch fills it.
    auto entries = StatusMenu::entries(flagged({&Situation::outsideApplications}), model);
    model.actions.set(recordingActions(calls, "first "));
    titled(entries, "Open Pelloro").run();
    model.actions.set(recordingActions(calls, "second "));
    titled(entries, "Move to Applications").run();
    titled(entries, "Quit Pelloro").run();
    EXPECT_EQ(calls,
              (std::vector<std::string>{"first showPanel", "second moveToApplications", "second quit"}));
}

// An action may set a new table while it is itself running from the old one, so whatever runs it
// has to keep the closure alive until it returns.
TEST(StatusMenu, AnActionMayReplaceTheTableWhileItRuns) {
    AppModel model;
    std::vector<std::string> calls;
    AppModel::Actions replacing = recordingActions(calls);
    // Captured by value, so the string belongs to the closure. Reading it after the table was
    // replaced shows that the closure is still there.
    std::string marker = "still alive";
    replacing.showPanel = [&model, &calls, marker] {
        model.actions.set(recordingActions(calls, "new "));
        // The running closure's captures must survive the replacement.
        calls.push_back(marker);
    };
    model.actions.set(replacing);
    auto entries = StatusMenu::entries(Situation{}, model);
    titled(entries, "Open Pelloro").run();
    // The same row again: the first run wrote "still alive" from the old table, and this one finds
    // the new table and writes "new showPanel".
    titled(entries, "Open Pelloro").run();
    EXPECT_EQ(calls, (std::vector<std::string>{"still alive", "new showPanel"}));
}

TEST(StatusMenu, FixedRowsCarryTheirKeysModifiersAndSymbols) {
    AppModel model;
    auto entries = StatusMenu::entries(
        flagged({&Situation::notificationsOff, &Situation::isOffline, &Situation::updateReady}), model);
    struct Case {
        const char* title;
        const char* key;
        Modifiers modifiers;
    };
    // A row without a key has an empty key string and still carries the command modifier, so the
    // modifiers alone don't mean that a shortcut is shown.
    for (auto [title, key, modifiers] : {
             Case{"Enter Full Screen", "f", Modifiers::control | Modifiers::command},
             Case{"New Message", "", Modifiers::command},
             Case{"Restart to Update", "", Modifiers::command},
             Case{"Turn On Notifications…", "", Modifiers::command},
             Case{"Settings…", ",", Modifiers::command},
             Case{"About Pelloro", "", Modifiers::command},
             Case{"Quit Pelloro", "q", Modifiers::command},
         }) {
        const Entry& entry = titled(entries, title);
        EXPECT_EQ(entry.keyEquivalent, key) << title;
        EXPECT_EQ(entry.modifiers, modifiers) << title;
        EXPECT_FALSE(entry.symbol) << title;
    }
    // These rows are found by kind, because separators have an empty title and titled would stop
    // at the first of them.
    for (const auto& entry : entries) {
        if (entry.kind == Entry::Kind::note) {
            EXPECT_EQ(entry.symbol, std::optional<std::string>("wifi.slash"));
            EXPECT_EQ(entry.keyEquivalent, "");
        }
        if (entry.kind == Entry::Kind::separator) {
            EXPECT_EQ(entry.title, "");
            EXPECT_FALSE(entry.symbol);
        }
    }
}

// The open row takes its key and modifiers from the situation's shortcut. When a menu can't name
// the key, or there is no shortcut, the key is empty and the modifiers become command, whatever
// the shortcut's own were.
TEST(StatusMenu, OpenRowShowsTheShortcutWhenAMenuCanNameItsKey) {
    AppModel model;
    struct Case {
        std::optional<Shortcut> shortcut;
        const char* key;
        Modifiers modifiers;
    };
    // Modifiers{15} sets the four lowest bits and all four come through. In the case after it 8 |
    // 256 | 2^40 comes out as command, so of those bits only 8 is kept. The 1 is widened to 64
    // bits first, since an int can't be shifted by 40.
    for (auto [shortcut, key, modifiers] : {
             Case{Shortcut::standard, "m", Modifiers::control | Modifiers::command},
             Case{Shortcut{KeyCode::space, Modifiers::option}, " ", Modifiers::option},
             Case{Shortcut{KeyCode::slash, Modifiers{15}}, "/", Modifiers{15}},
             // Bits with no meaning are not shown.
             Case{Shortcut{KeyCode::a, Modifiers{8 | 256 | (std::int64_t{1} << 40)}}, "a",
                  Modifiers::command},
             // No name a menu can show: the command modifier and no key.
             Case{Shortcut{122, Modifiers::control | Modifiers::shift}, "", Modifiers::command}, // F1
             Case{Shortcut{90, Modifiers::option}, "", Modifiers::command},                      // F20
             Case{Shortcut{300, Modifiers::option}, "", Modifiers::command},
             Case{std::nullopt, "", Modifiers::command},
         }) {
        auto entries = StatusMenu::entries(withShortcut(shortcut), model);
        // The checks below read the first row, so the test stops here if another row has taken its
        // place.
        ASSERT_EQ(entries.front().title, "Open Pelloro");
        EXPECT_EQ(entries.front().keyEquivalent, key);
        EXPECT_EQ(entries.front().modifiers, modifiers) << key;
    }
}

TEST(StatusMenu, KeyEquivalentOfEveryKind) {
    struct Case {
        // Sixteen bits, so 65535 in the table is the largest code that can be asked for.
        std::uint16_t code;
        std::optional<std::string> expected;
    };
    // A key gets an equivalent when its name is one character, so "m" and "," pass and F1 and F10
    // give nullopt. Length is counted in characters: "⇥" and "←" take three bytes each in UTF-8,
    // and a count of bytes would drop them.
    for (auto [code, expected] : {
             Case{KeyCode::m, "m"},
             Case{KeyCode::a, "a"},
             Case{29, "0"},
             Case{43, ","},
             Case{42, "\\"},
             Case{39, "'"},
             Case{KeyCode::space, " "},
             Case{KeyCode::tab, "⇥"}, // one character, even if not one byte
             Case{123, "←"},
             Case{122, std::nullopt}, // F1
             Case{109, std::nullopt}, // F10
             Case{56, std::nullopt},  // shift: a modifier key has no name
             Case{65535, std::nullopt},
         })
        EXPECT_EQ(StatusMenu::keyEquivalent({code, Modifiers::command}), expected) << code;
}

} // namespace
