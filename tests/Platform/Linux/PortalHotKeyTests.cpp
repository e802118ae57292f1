// The global shortcut through the desktop's shortcut portal, against a stand-in portal on a private bus.
#include "PelloroCore/KeyCode.h"
#include "PelloroCore/ProductConfig.h"
#include "Platform/Linux/ActivationToken.h"
#include "Platform/Linux/PortalHotKey.h"
#include "Support/MainLoop.h"
#include "Support/PrivateBus.h"
#include "Support/StandInPortal.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace pelloro;
using Modifiers = Shortcut::Modifiers;

namespace {

// Checks PortalHotKey over a private bus: the keys it asks for, the answers it passes on and the
// signals it counts as presses. The fixture opens the bus and a connection, and a test then starts
// a portal, asks offered() and registers a shortcut on a key from makeHotKey(). Answers and
// presses come back through callbacks into the fixture's vectors while the main loop turns, so the
// tests wait with awaitAnswers() or runUntil() before they read them.
const Shortcut optionCommandK{40, Modifiers::option | Modifiers::command};
const std::string appId(product::bundleIdentifier);

class PortalHotKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        bus = PrivateBus::start(why);
        // A skip in SetUp keeps GoogleTest from running the body, so the tests use the bus and the
        // connection without checks of their own.
        if (!bus)
            GTEST_SKIP() << why;
        connection = bus->connect();
        if (!connection)
            GTEST_SKIP() << "no connection to the private bus";
    }

    // A failed start is recorded and still returns null, because ASSERT cannot be used in a
    // function that returns a value. Callers assert on the result before they use it.
    std::unique_ptr<StandInPortal> startPortal(StandInPortal::Options options) {
        std::string why;
        auto portal = StandInPortal::start(*bus, std::move(options), why);
        EXPECT_TRUE(portal) << why;
        return portal;
    }

    // A hot key on our connection that records the desktop's answers and the presses.
    std::unique_ptr<PortalHotKey> makeHotKey() {
        auto key = std::make_unique<PortalHotKey>(connection, "Show or hide the Pelloro inbox");
        // The callbacks capture the fixture, so the key must not outlive it. The tests hold the
        // key in a local variable, which ends first.
        key->onBound = [this](HotKey::Binding binding) { answers.push_back(std::move(binding)); };
        // The window shown for the press takes its token.
        key->onPress = [this](UserTime press) {
            // The token is taken inside the callback. A press without one is stored with an empty
            // string, so the rows can compare plain strings.
            presses.push_back({press, ActivationToken::take().value_or("")});
        };
        return key;
    }

    // The question blocks while the stand-in portal answers on this thread's loop.
    bool offered() {
        return whileServing([&] { return PortalHotKey::offered(connection.get(), appId); });
    }

    // Waits for at least `count` answers in the vector, so a surplus answer does not fail here. A
    // test that needs an exact number checks the size afterwards.
    bool awaitAnswers(std::size_t count) {
        return runUntil([&] { return answers.size() >= count; });
    }

    // Declared before the connection, so on destruction the connection's reference is dropped
    // first.
    std::unique_ptr<PrivateBus> bus;
    Ref<GDBusConnection> connection;
    std::vector<HotKey::Binding> answers;
    struct Press {
        UserTime time;
        std::string token;
    };
    std::vector<Press> presses;
};

TEST(PortalHotKeyTrigger, TheKeysAreAskedForInTheShortcutsSpecificationsForm) {
    EXPECT_EQ(PortalHotKey::preferredTrigger(Shortcut::standard), "CTRL+LOGO+m");
    EXPECT_EQ(PortalHotKey::preferredTrigger(optionCommandK), "ALT+LOGO+k");
    // The modifiers are flags and carry no order of their own; the text puts them as CTRL, ALT,
    // SHIFT and ends with the key.
    EXPECT_EQ(PortalHotKey::preferredTrigger(
                  Shortcut{KeyCode::space, Modifiers::control | Modifiers::option | Modifiers::shift}),
              "CTRL+ALT+SHIFT+space");
    // A key code with no name to write gives no trigger at all, rather than one made of the
    // modifiers alone.
    EXPECT_EQ(PortalHotKey::preferredTrigger(Shortcut{0xFFFF, Modifiers::control}), std::nullopt);
}

// The desktop shows the shortcut under the app id it was registered with, which names the app's
// desktop entry.
TEST(PortalHotKeyAppId, TheAppsDesktopEntryIsNamedAfterTheAppId) {
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(PELLORO_SOURCE_DIR) / "Resources" /
                                        (appId + ".desktop")));
}

TEST_F(PortalHotKeyTest, TheDesktopsAnswerToTheBindingIsPassedOn) {
    using Bind = StandInPortal::Bind;
    struct Row {
        const char* what;
        StandInPortal::Options options;
        bool offered;
        // Empty for a refusal and also when the desktop bound the keys without naming them; the
        // failure column tells the two apart.
        std::optional<std::string> trigger;  // when bound
        std::optional<std::int32_t> failure; // the refusal's status otherwise
    } rows[] = {
        {"no shortcuts in the portal", {.globalShortcuts = false}, false, std::nullopt, std::nullopt},
        {"bound as asked", {.bind = Bind::asked}, true, "Ctrl+Super+M", std::nullopt},
        {"bound to other keys", {.bind = Bind::asked, .trigger = "Alt+F12"}, true, "Alt+F12", std::nullopt},
        {"bound without words for the keys",
         {.bind = Bind::asked, .trigger = ""},
         true,
         std::nullopt,
         std::nullopt},
        {"declined by the user", {.bind = Bind::declined}, true, std::nullopt, HotKey::declined},
        {"ended by the desktop", {.bind = Bind::ended}, true, std::nullopt, HotKey::desktopFailed},
        {"only other shortcuts bound", {.bind = Bind::others}, true, std::nullopt, HotKey::notBound},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The vector outlives the row, and an answer left from the row before would satisfy
        // awaitAnswers(1) at once.
        answers.clear();
        // Declared before the key, so the key is destroyed while its portal is still running.
        auto portal = startPortal(row.options);
        ASSERT_TRUE(portal);
        EXPECT_EQ(offered(), row.offered);
        // Checked before the early continue, so the row without shortcuts must register the app id
        // exactly once too.
        EXPECT_EQ(portal->registeredApps(), std::vector<std::string>{appId});
        if (!row.offered)
            continue;

        auto key = makeHotKey();
        EXPECT_TRUE(key->answersLater());
        // No failure here means only that the question went out. current() already names the keys
        // asked for, and a refusal clears it later.
        EXPECT_EQ(key->registerShortcut(Shortcut::standard), std::nullopt);
        EXPECT_EQ(key->current(), Shortcut::standard) << "asked";
        ASSERT_TRUE(awaitAnswers(1));
        ASSERT_EQ(answers.size(), 1u);
        ASSERT_EQ(portal->binds().size(), 1u);
        EXPECT_EQ(portal->binds()[0].id, PortalHotKey::shortcutId);
        EXPECT_EQ(portal->binds()[0].description, "Show or hide the Pelloro inbox");
        EXPECT_EQ(portal->binds()[0].preferredTrigger, "CTRL+LOGO+m");
        EXPECT_EQ(portal->binds()[0].session, portal->sessions().at(0));
        if (row.failure) {
            ASSERT_TRUE(answers[0].failure);
            EXPECT_EQ(answers[0].failure->kind, HotKey::Failure::Kind::refused);
            EXPECT_EQ(answers[0].failure->status, *row.failure);
            EXPECT_EQ(key->current(), std::nullopt);
        } else {
            // The answer carries the desktop's words while current() keeps the app's own keys:
            // with "Alt+F12" bound, current() is still the standard shortcut.
            EXPECT_EQ(answers[0], (HotKey::Binding{row.trigger, std::nullopt}));
            EXPECT_EQ(key->current(), Shortcut::standard);
        }
    }
}

// A press is the Activated signal of our own session and shortcut, and nothing else. Each row's signal
// is followed by a press of ours that marks where its effect would have shown.
TEST_F(PortalHotKeyTest, PressesAreActivationsOfOurSessionsShortcut) {
    auto portal = startPortal({});
    ASSERT_TRUE(portal);
    ASSERT_TRUE(offered());
    auto key = makeHotKey();
    ASSERT_EQ(key->registerShortcut(Shortcut::standard), std::nullopt);
    ASSERT_TRUE(awaitAnswers(1));

    const std::string id = PortalHotKey::shortcutId;
    struct Row {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> tokens; // of the presses it makes
    } rows[] = {
        {"activated, with a token", [&] { portal->activate(id, "token-1"); }, {"token-1"}},
        {"activated, without a token", [&] { portal->activate(id); }, {""}},
        {"deactivated", [&] { portal->deactivate(id); }, {}},
        {"another shortcut of ours", [&] { portal->activate("another", "token-2"); }, {}},
        {"another session",
         [&] { portal->activate(id, "token-3", "/org/freedesktop/portal/desktop/session/1_1/x"); },
         {}},
        {"muted while the recorder listens",
         [&] {
             // Unregistering clears current() at once but only mutes the key: the counts at the
             // end show that its session is kept.
             key->unregister();
             EXPECT_EQ(key->current(), std::nullopt);
             portal->activate(id, "token-4");
             // Signals keep their order: once this change is in, the press before it was read muted.
             const auto before = answers.size();
             portal->changeTrigger(id, "Ctrl+Super+M");
             ASSERT_TRUE(awaitAnswers(before + 1));
         },
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        presses.clear();
        row.act();
        // Registering the same keys again unmutes without asking the desktop again.
        ASSERT_EQ(key->registerShortcut(Shortcut::standard), std::nullopt);
        portal->activate(id, "marker");
        ASSERT_TRUE(runUntil([&] { return !presses.empty() && presses.back().token == "marker"; }));
        std::vector<std::string> tokens;
        // Leaves the marker out. With presses {token-1, marker} only index 0 is copied; with the
        // marker alone, 0 + 1 < 1 is false and the list stays empty.
        for (std::size_t i = 0; i + 1 < presses.size(); ++i)
            tokens.push_back(presses[i].token);
        EXPECT_EQ(tokens, row.tokens);
        EXPECT_EQ(presses.back().time.eventTime, 0u) << "the portal's time has no X server base";
    }
    // Six further registrations of the same keys have opened no second session and made no second
    // binding.
    EXPECT_EQ(portal->sessions().size(), 1u);
    EXPECT_EQ(portal->binds().size(), 1u);
}

TEST_F(PortalHotKeyTest, OtherKeysAreAskedForInANewSessionAndTheDesktopsChangesFollow) {
    auto portal = startPortal({});
    ASSERT_TRUE(portal);
    ASSERT_TRUE(offered());
    auto key = makeHotKey();
    ASSERT_EQ(key->registerShortcut(Shortcut::standard), std::nullopt);
    ASSERT_TRUE(awaitAnswers(1));

    // Set before the registration, so that the portal answers the second binding with these words.
    portal->setTrigger("Alt+Super+K");
    ASSERT_EQ(key->registerShortcut(optionCommandK), std::nullopt);
    ASSERT_TRUE(awaitAnswers(2));
    EXPECT_EQ(answers[1], (HotKey::Binding{"Alt+Super+K", std::nullopt}));
    ASSERT_EQ(portal->sessions().size(), 2u);
    EXPECT_EQ(portal->binds().back().preferredTrigger, "ALT+LOGO+k");
    EXPECT_EQ(portal->binds().back().session, portal->sessions()[1]);
    // The old session's closing is a separate message from the answer to the new binding, so it is
    // awaited on its own.
    ASSERT_TRUE(runUntil([&] { return !portal->closedSessions().empty(); }));
    EXPECT_EQ(portal->closedSessions(), std::vector<std::string>{portal->sessions()[0]});

    // The user changes the keys in the desktop's settings.
    portal->changeTrigger(PortalHotKey::shortcutId, "Ctrl+F9");
    ASSERT_TRUE(awaitAnswers(3));
    EXPECT_EQ(answers[2], (HotKey::Binding{"Ctrl+F9", std::nullopt}));
    // A change in the desktop's settings alters the words for the keys, not the shortcut the app
    // asked for.
    EXPECT_EQ(key->current(), optionCommandK);
}

} // namespace
