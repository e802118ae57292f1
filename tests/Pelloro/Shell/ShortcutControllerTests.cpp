/*
 * Checks the controller that keeps the global shortcut in step between the hot key, the model, the
 * settings and the reports. At launch it registers the stored shortcut, or the standard one when
 * the stored value is unusable; later set() changes it and pause() lets go of it for a while. A
 * hot key may answer at once or, where the desktop owns the keys, through a later answer, and the
 * model and settings must wait for that. The fake hot key is told beforehand what to refuse and
 * records each attempt, so the tests can compare the order of registrations.
 */
#include "Fakes/CapturingLogSink.h"
#include "Fakes/FakeHotKey.h"
#include "Fakes/FakeKeyboardLayout.h"
#include "Fakes/FakeSettingsStore.h"
#include "Pelloro/Services/Reporter.h"
#include "Pelloro/Shell/ShortcutController.h"
#include "Support/ReportsSince.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace pelloro;
using Modifiers = Shortcut::Modifiers;

namespace {

// Key 40 with option 2 and command 8 makes modifiers 10, the same pair that the tests below write
// as raw JSON.
const Shortcut optionCommandK{40, Modifiers::option | Modifiers::command};
const Shortcut controlOptionY{16, Modifiers::control | Modifiers::option};
const Shortcut shiftA{KeyCode::a, Modifiers::shift};

// The controller is declared after the model, reporter, settings and layout it is given, so it is
// destroyed before them. Tests that need a fresh model or store for each row build their own
// controller instead of calling start().
class ShortcutControllerTest : public ::testing::Test {
protected:
    // Makes the controller; the fake hot key stays reachable through `hotKey`.
    ShortcutController& start() {
        // The plain pointer has to be taken before the move, which leaves `owned` empty. Each call
        // to start() makes a new fake but keeps the same model and settings, so a stored shortcut
        // carries over to the next start.
        auto owned = std::make_unique<FakeHotKey>();
        hotKey = owned.get();
        // The constructor already registers the shortcut, so a conflict must be in place before it
        // runs.
        for (const auto& taken : takenAtStart)
            hotKey->take(taken);
        controller =
            std::make_unique<ShortcutController>(model, settings, reporter, std::move(owned), layout,
                                                 [this](UserTime press) { presses.push_back(press); });
        return *controller;
    }

    std::vector<ReportEvent> reports() const { return reported.events(); }

    AppModel model;
    Reporter reporter;
    // Built from the reporter, so it must be declared after it. It yields the events since its
    // creation or the last forget().
    ReportsSince reported{reporter};
    FakeSettingsStore settings;
    // The key the app calls Y prints Z here, as on a German layout.
    FakeKeyboardLayout layout{{16, "Z"}, {40, "K"}, {KeyCode::m, "M"}};
    std::vector<Shortcut> takenAtStart;
    // Not owned: it points into the current controller and changes with each start().
    FakeHotKey* hotKey = nullptr;
    std::unique_ptr<ShortcutController> controller;
    std::vector<UserTime> presses;
};

TEST_F(ShortcutControllerTest, StartsWithTheStandardShortcutAndPressesReachTheCallback) {
    start();
    EXPECT_EQ(model.shortcut.get(), Shortcut::standard);
    EXPECT_EQ(hotKey->current(), Shortcut::standard);
    EXPECT_EQ(model.shortcutTaken.get(), std::nullopt);
    EXPECT_TRUE(hotKey->press(Seconds(12), 1200));
    EXPECT_EQ(presses, (std::vector<UserTime>{{Seconds(12), 1200}}));
    // Falling back to the standard shortcut is not a choice by the user, so nothing is written.
    EXPECT_EQ(settings.writes(), 0);
    EXPECT_TRUE(reports().empty());
}

TEST_F(ShortcutControllerTest, StoredValuesChooseTheLaunchShortcut) {
    // Modifiers 10 is option with command, 4 is shift alone, and 9 is control with command. The
    // row with 9 still fails, because key 56 is itself a modifier and leaves no key to press.
    struct Row {
        const char* what;
        nlohmann::json stored;
        Shortcut expected;
    } rows[] = {
        {"a stored object", {{"keyCode", 40}, {"modifiers", 10}}, optionCommandK},
        {"the stored text form", R"({"keyCode":40,"modifiers":10})", optionCommandK},
        {"a missing key", {{"keyCode", 40}}, Shortcut::standard},
        {"a key code out of range", {{"keyCode", 70000}, {"modifiers", 10}}, Shortcut::standard},
        {"not a shortcut at all", 17, Shortcut::standard},
        // Grabbing these would take a typing key away from every program.
        {"a bare letter", {{"keyCode", 0}, {"modifiers", 0}}, Shortcut::standard},
        {"shift and a letter", {{"keyCode", 0}, {"modifiers", 4}}, Shortcut::standard},
        {"a modifier key", {{"keyCode", 56}, {"modifiers", 9}}, Shortcut::standard},
    };
    for (const auto& row : rows) {
        AppModel fresh;
        FakeSettingsStore stored(nlohmann::json{{"shortcut", row.stored}});
        auto owned = std::make_unique<FakeHotKey>();
        FakeHotKey& key = *owned;
        ShortcutController other(fresh, stored, reporter, std::move(owned), layout, [](UserTime) {});
        EXPECT_EQ(fresh.shortcut.get(), row.expected) << row.what;
        // Exactly one registration: an unusable stored value is rejected before the hot key is
        // asked, not tried and then replaced.
        EXPECT_EQ(key.registrations, std::vector<Shortcut>{row.expected}) << row.what;
        // What was stored is left for the user's next change to replace.
        EXPECT_EQ(stored.value("shortcut"), row.stored) << row.what;
    }
}

TEST_F(ShortcutControllerTest, ATakenShortcutAtLaunchIsExplainedAndReported) {
    settings.set("shortcut", controlOptionY.toJSON());
    takenAtStart = {controlOptionY};
    start();
    // The model keeps the user's choice although nothing is registered, so that the settings and
    // the message speak of the same shortcut.
    EXPECT_EQ(model.shortcut.get(), controlOptionY);
    EXPECT_EQ(hotKey->current(), std::nullopt);
    EXPECT_EQ(model.shortcutTaken.get(), "Another app already uses Ctrl+Alt+Z. Pick another shortcut.");
    EXPECT_FALSE(hotKey->press(Seconds(1)));
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].level, ReportEvent::Level::warn);
    EXPECT_EQ(reports()[0].name, "shortcut not registered");
    EXPECT_EQ(reports()[0].error, std::nullopt);
    // The report uses the built-in key name Y, while the message above shows Z as this layout
    // prints it. Reports thus read the same whatever the keyboard.
    EXPECT_EQ(reports()[0].props, (ReportProps{{"shortcut", "⌃⌥Y"}, {"reason", "taken"}}));
    EXPECT_EQ(settings.value("shortcut"), controlOptionY.toJSON());
}

// Refused by the X server, or no X display to ask at all (where picking another shortcut can't help).
TEST_F(ShortcutControllerTest, ARefusedShortcutAtLaunchIsExplainedLoggedAndCarriesTheStatus) {
    // The status decides the wording: an ordinary code such as 10 advises another shortcut, while
    // noDisplay explains that no shortcut can work in this session.
    struct Row {
        std::int32_t status;
        std::string taken;
    } rows[] = {
        {10, "The desktop doesn't allow Ctrl+Super+M as a shortcut. Pick another."},
        {HotKey::noDisplay,
         "Global shortcuts need an X11 session (or XWayland), so Ctrl+Super+M can't work in this one."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status);
        // The reporter is shared by the rows, so the previous row's event has to be forgotten
        // before counting to one.
        reported.forget();
        auto log = CapturingLogSink::install();
        AppModel fresh;
        auto owned = std::make_unique<FakeHotKey>();
        // Arranged before the move, since the constructor makes the attempt that is to fail.
        owned->refuse(Shortcut::standard, row.status);
        ShortcutController refused(fresh, settings, reporter, std::move(owned), layout, [](UserTime) {});
        EXPECT_EQ(fresh.shortcutTaken.get(), row.taken);
        EXPECT_TRUE(log->contains(LogLevel::notice, "app", "shortcut not registered: refused in the test"));
        ASSERT_EQ(reports().size(), 1u);
        EXPECT_EQ(reports()[0].props,
                  (ReportProps{{"shortcut", "⌃⌘M"}, {"reason", "refused"}, {"status", row.status}}));
    }
}

TEST_F(ShortcutControllerTest, AnAcceptedChangeIsRegisteredStoredAndReported) {
    start();
    // An empty result means there is no refusal to show; otherwise set() returns the message for
    // the user.
    EXPECT_EQ(controller->set(optionCommandK), std::nullopt);
    EXPECT_EQ(model.shortcut.get(), optionCommandK);
    EXPECT_EQ(hotKey->current(), optionCommandK);
    EXPECT_EQ(settings.value("shortcut"), (nlohmann::json{{"keyCode", 40}, {"modifiers", 10}}));
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].level, ReportEvent::Level::step);
    EXPECT_EQ(reports()[0].name, "shortcut changed");
    EXPECT_EQ(reports()[0].props, (ReportProps{{"shortcut", "⌥⌘K"}, {"was", "⌃⌘M"}}));
}

// The first two rows are turned down by the shortcut's own rules, before the hot key is touched.
// The last two are turned down by the hot key, which also means a log line and a report.
TEST_F(ShortcutControllerTest, RefusalsLeaveTheOldShortcutInForce) {
    struct Row {
        const char* what;
        Shortcut shortcut;
        std::function<void(FakeHotKey&)> arrange;
        std::string message;
        ReportProps details; // empty: nothing reported, nothing registered
    } rows[] = {
        {"shift and a letter",
         shiftA,
         [](FakeHotKey&) {},
         "Use Ctrl, Alt or Super with the key, so it doesn't take away a key you type.",
         {}},
        {"a modifier alone",
         Shortcut{56, Modifiers::control},
         [](FakeHotKey&) {},
         "Add a key to the modifiers.",
         {}},
        {"taken by another app",
         controlOptionY,
         [](FakeHotKey& key) { key.take(controlOptionY); },
         "Another app already uses Ctrl+Alt+Z. Pick another shortcut.",
         {{"shortcut", "⌃⌥Y"}, {"reason", "taken"}}},
        {"refused by the desktop",
         controlOptionY,
         [](FakeHotKey& key) { key.refuse(controlOptionY, 2); },
         "The desktop doesn't allow Ctrl+Alt+Z as a shortcut. Pick another.",
         {{"shortcut", "⌃⌥Y"}, {"reason", "refused"}, {"status", 2}}},
    };
    for (const auto& row : rows) {
        reported.forget();
        auto log = CapturingLogSink::install();
        AppModel fresh;
        FakeSettingsStore stored;
        auto owned = std::make_unique<FakeHotKey>();
        FakeHotKey& key = *owned;
        ShortcutController other(fresh, stored, reporter, std::move(owned), layout, [](UserTime) {});
        // Arranged after construction, so the launch registers the standard shortcut normally.
        // Clearing the list then leaves just the attempts made by set().
        row.arrange(key);
        key.registrations.clear();

        EXPECT_EQ(other.set(row.shortcut), row.message) << row.what;
        EXPECT_EQ(fresh.shortcut.get(), Shortcut::standard) << row.what;
        EXPECT_EQ(key.current(), Shortcut::standard) << row.what;
        EXPECT_EQ(stored.writes(), 0) << row.what;
        if (row.details.empty()) {
            EXPECT_TRUE(key.registrations.empty()) << row.what;
            EXPECT_TRUE(reports().empty()) << row.what;
        } else {
            // Trying the new shortcut gives up the old one, so after a failure the old one must be
            // registered again. Without the second entry the user would be left with no working
            // shortcut.
            EXPECT_EQ(key.registrations, (std::vector<Shortcut>{row.shortcut, Shortcut::standard}))
                << row.what;
            EXPECT_TRUE(log->contains(LogLevel::notice, "app", "shortcut refused: ")) << row.what;
            ASSERT_EQ(reports().size(), 1u) << row.what;
            EXPECT_EQ(reports()[0].level, ReportEvent::Level::warn) << row.what;
            EXPECT_EQ(reports()[0].name, "shortcut refused") << row.what;
            EXPECT_EQ(reports()[0].props, row.details) << row.what;
        }
    }
}

TEST_F(ShortcutControllerTest, TheShortcutInForceNeedsNothing) {
    start();
    hotKey->registrations.clear();
    // Setting the shortcut already registered returns before any attempt. The outcome differs when
    // it is the chosen one but not registered, as a later test shows.
    EXPECT_EQ(controller->set(Shortcut::standard), std::nullopt);
    EXPECT_TRUE(hotKey->registrations.empty());
    EXPECT_EQ(settings.writes(), 0);
    EXPECT_TRUE(reports().empty());
}

TEST_F(ShortcutControllerTest, PauseLetsGoAndResumeRegistersOnce) {
    start();
    controller->pause(true);
    EXPECT_EQ(hotKey->current(), std::nullopt);
    EXPECT_FALSE(hotKey->press(Seconds(1)));
    // Pausing twice lets go once, so the count stays at 1. Resuming twice likewise registers once:
    // calls to pause() are not counted, and a single resume ends the pause.
    controller->pause(true);
    EXPECT_EQ(hotKey->unregistrations, 1);

    hotKey->registrations.clear();
    controller->pause(false);
    controller->pause(false);
    EXPECT_EQ(hotKey->registrations, std::vector<Shortcut>{Shortcut::standard});
    EXPECT_EQ(hotKey->current(), Shortcut::standard);
    EXPECT_EQ(model.shortcut.get(), Shortcut::standard);
}

// Goes through four ways out of a conflict at launch. Each start() makes a new fake on which the
// standard shortcut is taken again, because takenAtStart stays set.
TEST_F(ShortcutControllerTest, TakenAtLaunchClearsOnceTheShortcutIsRegistered) {
    takenAtStart = {Shortcut::standard};

    // The same shortcut again, once the other app has let go.
    start();
    ASSERT_TRUE(model.shortcutTaken.get());
    // The shortcut equals the one in the model but is not registered, so set() must try it again
    // instead of returning early.
    EXPECT_EQ(controller->set(Shortcut::standard),
              "Another app already uses Ctrl+Super+M. Pick another shortcut.");
    EXPECT_TRUE(model.shortcutTaken.get());
    hotKey->release(Shortcut::standard);
    EXPECT_EQ(controller->set(Shortcut::standard), std::nullopt);
    EXPECT_EQ(model.shortcutTaken.get(), std::nullopt);
    EXPECT_EQ(hotKey->current(), Shortcut::standard);

    // Recording and then cancelling, after the other app has let go.
    start();
    controller->pause(true);
    hotKey->release(Shortcut::standard);
    controller->pause(false);
    EXPECT_EQ(model.shortcutTaken.get(), std::nullopt);

    // A refused change whose put-back of the launch shortcut now succeeds.
    start();
    hotKey->refuse(optionCommandK, 5);
    hotKey->release(Shortcut::standard);
    // A message still comes back for the refused change, yet the warning in the model goes away,
    // because the standard shortcut was registered while being put back.
    EXPECT_TRUE(controller->set(optionCommandK));
    EXPECT_EQ(hotKey->current(), Shortcut::standard);
    EXPECT_EQ(model.shortcutTaken.get(), std::nullopt);

    // A change to another shortcut.
    start();
    // This part has to stay last: it stores the new shortcut, and a further start() would launch
    // with that one, which is not taken.
    EXPECT_EQ(controller->set(optionCommandK), std::nullopt);
    EXPECT_EQ(model.shortcutTaken.get(), std::nullopt);
}

// Where the desktop owns the keys (its shortcut portal), the launch only asks; the model follows the
// desktop's answer.
TEST_F(ShortcutControllerTest, TheDesktopsAnswerAtLaunchIsWhatTheModelHolds) {
    using Binding = HotKey::Binding;
    using Failure = HotKey::Failure;
    // Builds the failure that a desktop sends inside its answer; the status picks the message and
    // goes into the report.
    const auto refused = [](std::int32_t status) {
        return Failure{Failure::Kind::refused, status, "refused by the desktop in the test"};
    };
    struct Row {
        const char* what;
        std::optional<std::int32_t> refusedAtOnce; // the hot key fails before asking the desktop
        // Holds the words for the keys and a failure, either of which may be empty. With both
        // empty the shortcut is bound but the desktop gave no words for it, which is no error.
        // Without an answer the request already failed at once.
        std::optional<Binding> answer;
        std::optional<std::string> trigger;
        std::optional<std::string> taken;
        std::optional<std::int32_t> reportedStatus;
    } rows[] = {
        {"bound as asked", std::nullopt, Binding{"Ctrl+Super+M", std::nullopt}, "Ctrl+Super+M", std::nullopt,
         std::nullopt},
        {"bound to other keys", std::nullopt, Binding{"Alt+F12", std::nullopt}, "Alt+F12", std::nullopt,
         std::nullopt},
        {"bound without words for the keys", std::nullopt, Binding{}, std::nullopt, std::nullopt,
         std::nullopt},
        {"declined by the user", std::nullopt, Binding{std::nullopt, refused(HotKey::declined)}, std::nullopt,
         "Ctrl+Super+M was not turned on: the desktop's request was declined. Pick the shortcut again to be "
         "asked once more.",
         HotKey::declined},
        {"answered without it", std::nullopt, Binding{std::nullopt, refused(HotKey::notBound)}, std::nullopt,
         "Your desktop didn't bind Ctrl+Super+M. Pick another shortcut, or set one in your desktop's "
         "settings.",
         HotKey::notBound},
        {"the service failed", std::nullopt, Binding{std::nullopt, refused(HotKey::desktopFailed)},
         std::nullopt, "Your desktop's shortcut service didn't answer, so Ctrl+Super+M doesn't work now.",
         HotKey::desktopFailed},
        {"no global shortcut in this session", HotKey::noGlobalShortcuts, std::nullopt, std::nullopt,
         "Your desktop doesn't give apps a global shortcut in this session, so Ctrl+Super+M can't work here.",
         HotKey::noGlobalShortcuts},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        reported.forget();
        AppModel fresh;
        FakeSettingsStore stored;
        auto owned = std::make_unique<FakeHotKey>();
        FakeHotKey& key = *owned;
        // Must come before the controller is made, or the launch request would be answered
        // immediately.
        key.answerLater();
        if (row.refusedAtOnce)
            key.refuse(Shortcut::standard, *row.refusedAtOnce);
        ShortcutController asking(fresh, stored, reporter, std::move(owned), layout, [](UserTime) {});
        if (row.answer) {
            // Nothing is known before the answer.
            EXPECT_EQ(fresh.shortcutTaken.get(), std::nullopt);
            EXPECT_TRUE(reports().empty());
            key.answer(*row.answer);
        }
        // The model keeps the shortcut that was asked for even when the desktop bound other keys.
        // Alt+F12 then appears in shortcutTrigger alone, and nothing is written to the settings.
        EXPECT_EQ(fresh.shortcut.get(), Shortcut::standard);
        EXPECT_EQ(fresh.shortcutTrigger.get(), row.trigger);
        EXPECT_EQ(fresh.shortcutTaken.get(), row.taken);
        EXPECT_EQ(stored.writes(), 0);
        if (row.reportedStatus) {
            ASSERT_EQ(reports().size(), 1u);
            EXPECT_EQ(reports()[0].name, "shortcut not registered");
            EXPECT_EQ(
                reports()[0].props,
                (ReportProps{{"shortcut", "⌃⌘M"}, {"reason", "refused"}, {"status", *row.reportedStatus}}));
        } else {
            EXPECT_TRUE(reports().empty());
        }
    }
}

TEST_F(ShortcutControllerTest, ARecordedShortcutIsAskedForAndKeptOnlyOnceTheDesktopBindsIt) {
    auto owned = std::make_unique<FakeHotKey>();
    hotKey = owned.get();
    hotKey->answerLater();
    controller = std::make_unique<ShortcutController>(model, settings, reporter, std::move(owned), layout,
                                                      [](UserTime) {});
    // Settles the launch request, so that the next answer belongs to the change made below.
    hotKey->answer({"Ctrl+Super+M", std::nullopt});

    // Here an empty result means the request was sent, not that the shortcut works. Storing and
    // reporting wait for the answer, so a refused request leaves no trace in the settings.
    EXPECT_EQ(controller->set(optionCommandK), std::nullopt);
    EXPECT_EQ(hotKey->registrations.back(), optionCommandK);
    EXPECT_EQ(settings.writes(), 0);
    EXPECT_TRUE(reports().empty());
    hotKey->answer({"Alt+Super+K", std::nullopt});
    EXPECT_EQ(model.shortcut.get(), optionCommandK);
    EXPECT_EQ(model.shortcutTrigger.get(), "Alt+Super+K");
    EXPECT_EQ(settings.value("shortcut"), optionCommandK.toJSON());
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].name, "shortcut changed");

    // Refused: the model goes back to the shortcut in force and says why nothing works now.
    reported.forget();
    EXPECT_EQ(controller->set(controlOptionY), std::nullopt);
    hotKey->answer({std::nullopt, HotKey::Failure{HotKey::Failure::Kind::refused, HotKey::notBound, "none"}});
    EXPECT_EQ(model.shortcut.get(), optionCommandK);
    // Shortcut and trigger part ways here: the model names the last accepted shortcut, but the
    // desktop has bound no keys, so there are no words to show.
    EXPECT_EQ(model.shortcutTrigger.get(), std::nullopt);
    EXPECT_EQ(
        model.shortcutTaken.get(),
        "Your desktop didn't bind Ctrl+Alt+Z. Pick another shortcut, or set one in your desktop's settings.");
    EXPECT_EQ(settings.value("shortcut"), optionCommandK.toJSON());
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].name, "shortcut refused");

    // The desktop changes the keys by itself later: the model follows.
    hotKey->answer({"Ctrl+F9", std::nullopt});
    // An answer that nobody asked for is taken like the others, and a successful one also clears
    // the earlier refusal.
    EXPECT_EQ(model.shortcutTrigger.get(), "Ctrl+F9");
    EXPECT_EQ(model.shortcutTaken.get(), std::nullopt);
}

// Calls refusal() directly, which needs a failure, a shortcut and a layout but no controller. Key
// 16 is Y to the app and Z in this layout, so the message says Z.
TEST_F(ShortcutControllerTest, MessagesNameTheKeyAsTheLayoutPrintsIt) {
    const HotKey::Failure taken{HotKey::Failure::Kind::taken, 0, ""};
    EXPECT_EQ(ShortcutController::refusal(taken, controlOptionY, layout),
              "Another app already uses Ctrl+Alt+Z. Pick another shortcut.");
    // Keys without a layout name keep the built-in one.
    EXPECT_EQ(ShortcutController::refusal(taken, Shortcut{KeyCode::space, Modifiers::option}, layout),
              "Another app already uses Alt+Space. Pick another shortcut.");
    // With an empty layout the built-in name Q is used. Command reads Super in these messages and
    // control reads Ctrl, the reverse of the menu accelerators, where command becomes Control.
    EXPECT_EQ(
        ShortcutController::refusal(taken, Shortcut{KeyCode::q, Modifiers::command}, FakeKeyboardLayout{}),
        "Another app already uses Super+Q. Pick another shortcut.");
}

} // namespace
