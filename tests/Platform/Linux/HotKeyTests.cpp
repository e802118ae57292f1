#include "Fakes/CapturingLogSink.h"
#include "Platform/Linux/X11ErrorTrap.h"
#include "Platform/Linux/X11HotKey.h"
#include "Platform/Linux/X11Keymap.h"
#include "Support/MainLoop.h"
#include "Support/PrivateXServer.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
// Xlib's None and Bool would clash with GoogleTest's.
#undef None
#undef Bool

#include <ctime>
#include <functional>
#include <glib.h>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace pelloro;

namespace {

using M = Shortcut::Modifiers;

// Runs what is ready now without waiting.
void drain() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

Seconds bootClock() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return Seconds(static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9);
}

// Another program on the same server, to hold keys before us or after us.
class OtherClient {
public:
    explicit OtherClient(const std::string& name)
        : display_(XkbOpenDisplay(name.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr)) {}

    bool connected() const { return display_ != nullptr; }
    Display* display() const { return display_.get(); }

    unsigned keycode(KeySym keySym) const { return XKeysymToKeycode(display_.get(), keySym); }

    // The X error of grabbing the key with exactly these modifiers; 0 when granted.
    int grab(KeySym keySym, unsigned modifiers) {
        X11ErrorTrap trap(display_.get());
        XGrabKey(display_.get(), static_cast<int>(keycode(keySym)), modifiers,
                 DefaultRootWindow(display_.get()), False, GrabModeAsync, GrabModeAsync);
        return trap.sync();
    }

    // The modifiers locked now (Caps Lock, Num Lock).
    unsigned lockedModifiers() const {
        XkbStateRec state{};
        XkbGetState(display_.get(), XkbUseCoreKbd, &state);
        return state.locked_mods;
    }

    void ungrab(KeySym keySym, unsigned modifiers) {
        X11ErrorTrap trap(display_.get());
        XUngrabKey(display_.get(), static_cast<int>(keycode(keySym)), modifiers,
                   DefaultRootWindow(display_.get()));
        trap.sync();
    }

private:
    XDisplayPtr display_;
};

class X11HotKeyTest : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        server = PrivateXServer::start(why);
        if (!server)
            GTEST_SKIP() << why;
        if (!PrivateXServer::has("xdotool"))
            GTEST_SKIP() << "xdotool is not installed; the hot-key tests press keys with it";
        hotKey = std::make_unique<X11HotKey>(server->name());
        hotKey->onPress = [this](UserTime press) { presses.push_back(press); };
    }

    // Presses keys as the user would (through the XTEST extension) and waits until the server is done.
    void press(const std::string& keys) {
        std::string output;
        ASSERT_TRUE(server->run({"xdotool", "key", keys}, &output)) << keys << ": " << output;
    }

    bool pressed(std::size_t count) {
        return runUntil([&] { return presses.size() >= count; });
    }

    std::unique_ptr<PrivateXServer> server;
    std::unique_ptr<X11HotKey> hotKey;
    std::vector<UserTime> presses;
};

TEST_F(X11HotKeyTest, PressOfTheRegisteredShortcutReachesOnPressWithItsInstantAndEventTime) {
    ASSERT_EQ(hotKey->registerShortcut(Shortcut::standard), std::nullopt);
    EXPECT_EQ(hotKey->current(), Shortcut::standard);

    const Seconds before = bootClock();
    press("ctrl+super+m");
    ASSERT_TRUE(pressed(1));
    EXPECT_GE(presses[0].at, before);
    EXPECT_LE(presses[0].at, bootClock());
    // The key event's server time, which a window shown for the press passes to the window manager.
    EXPECT_NE(presses[0].eventTime, 0u);

    press("ctrl+super+m");
    ASSERT_TRUE(pressed(2));
    EXPECT_GE(presses[1].eventTime, presses[0].eventTime);
}

// Holding the keys toggles once while the server repeats them (made quick here, so that a short hold
// repeats many times: about forty presses without the mend).
TEST_F(X11HotKeyTest, HoldingTheShortcutIsOnePress) {
    OtherClient observer(server->name());
    ASSERT_TRUE(observer.connected());
    ASSERT_TRUE(XkbSetAutoRepeatRate(observer.display(), XkbUseCoreKbd, 50, 10));
    XSync(observer.display(), False);
    ASSERT_EQ(hotKey->registerShortcut(Shortcut::standard), std::nullopt);
    for (int round = 1; round <= 2; ++round) {
        std::string output;
        ASSERT_TRUE(server->run(
            {"xdotool", "keydown", "ctrl+super+m", "sleep", "0.4", "keyup", "m", "keyup", "ctrl+super"},
            &output))
            << output;
        // Events come in order: once this press is seen, every repeat before it was too.
        press("ctrl+super+m");
        ASSERT_TRUE(pressed(2 * round));
        drain();
        EXPECT_EQ(presses.size(), 2u * round) << "round " << round;
        presses.resize(2 * round);
    }
}

TEST_F(X11HotKeyTest, OtherModifiersOrKeysDoNotFire) {
    ASSERT_EQ(hotKey->registerShortcut(Shortcut::standard), std::nullopt);
    // Events come in order: once the real press is seen, any earlier wrong one would have been too.
    press("ctrl+shift+super+m");
    press("ctrl+alt+super+m");
    press("super+m");
    press("ctrl+super+n");
    press("m");
    press("ctrl+super+m");
    ASSERT_TRUE(pressed(1));
    drain();
    EXPECT_EQ(presses.size(), 1u);
}

TEST_F(X11HotKeyTest, FiresWhateverLockKeysAreOn) {
    OtherClient observer(server->name());
    ASSERT_TRUE(observer.connected());
    ASSERT_EQ(hotKey->registerShortcut(Shortcut::standard), std::nullopt);
    struct Step {
        const char* toggle;
        unsigned locked;
    };
    // Num Lock is Mod2 on the server's default map.
    const Step steps[] = {
        {"Caps_Lock", LockMask}, {"Num_Lock", LockMask | Mod2Mask}, {"Caps_Lock", Mod2Mask}};
    std::size_t count = 0;
    for (const auto& step : steps) {
        press(step.toggle);
        ASSERT_EQ(observer.lockedModifiers(), step.locked) << step.toggle;
        press("ctrl+super+m");
        ASSERT_TRUE(pressed(++count)) << "locked " << step.locked;
    }
}

TEST_F(X11HotKeyTest, EveryModifierMapsToItsXModifier) {
    const Shortcut shortcut{KeyCode::q, M::control | M::option | M::shift | M::command};
    ASSERT_EQ(hotKey->registerShortcut(shortcut), std::nullopt);
    press("ctrl+alt+super+q");
    press("ctrl+alt+shift+super+q");
    ASSERT_TRUE(pressed(1));
    drain();
    EXPECT_EQ(presses.size(), 1u);
}

TEST_F(X11HotKeyTest, FunctionKeyWithoutModifiersFires) {
    ASSERT_EQ(hotKey->registerShortcut({96, {}}), std::nullopt);
    press("F5");
    ASSERT_TRUE(pressed(1));
}

TEST_F(X11HotKeyTest, ShortcutHeldByAnotherClientIsTakenAndLeavesNothingGrabbed) {
    OtherClient other(server->name());
    ASSERT_TRUE(other.connected());
    // Holding only the Caps Lock variant is enough to make ours impossible.
    for (const unsigned held : {ControlMask | Mod4Mask, ControlMask | Mod4Mask | LockMask}) {
        ASSERT_EQ(other.grab(XK_m, held), 0);

        const auto failure = hotKey->registerShortcut(Shortcut::standard);
        ASSERT_TRUE(failure) << held;
        EXPECT_EQ(failure->kind, HotKey::Failure::Kind::taken);
        EXPECT_FALSE(failure->message.empty());
        EXPECT_EQ(hotKey->current(), std::nullopt);

        // The variants granted before the refusal were given back.
        OtherClient third(server->name());
        EXPECT_EQ(third.grab(XK_m, ControlMask | Mod4Mask | (held ^ LockMask ^ ControlMask ^ Mod4Mask)), 0)
            << held;
        other.ungrab(XK_m, held);
    }

    ASSERT_EQ(hotKey->registerShortcut(Shortcut::standard), std::nullopt);
    EXPECT_EQ(hotKey->current(), Shortcut::standard);
}

TEST_F(X11HotKeyTest, UnregisterDestroyAndReplacingLetTheKeyGo) {
    OtherClient other(server->name());
    ASSERT_TRUE(other.connected());
    const unsigned standard = ControlMask | Mod4Mask;

    ASSERT_EQ(hotKey->registerShortcut(Shortcut::standard), std::nullopt);
    EXPECT_EQ(other.grab(XK_m, standard), BadAccess);
    EXPECT_EQ(other.grab(XK_m, standard | LockMask), BadAccess);
    hotKey->unregister();
    EXPECT_EQ(hotKey->current(), std::nullopt);
    EXPECT_EQ(other.grab(XK_m, standard), 0);
    EXPECT_EQ(other.grab(XK_m, standard | LockMask), 0);
    other.ungrab(XK_m, standard);
    other.ungrab(XK_m, standard | LockMask);

    // A new registration replaces the old one.
    ASSERT_EQ(hotKey->registerShortcut(Shortcut::standard), std::nullopt);
    const Shortcut optionCommandK{40, M::option | M::command};
    ASSERT_EQ(hotKey->registerShortcut(optionCommandK), std::nullopt);
    EXPECT_EQ(hotKey->current(), optionCommandK);
    EXPECT_EQ(other.grab(XK_m, standard), 0);
    other.ungrab(XK_m, standard);
    press("alt+super+k");
    ASSERT_TRUE(pressed(1));

    hotKey.reset();
    EXPECT_EQ(other.grab(XK_k, Mod1Mask | Mod4Mask), 0);
}

TEST_F(X11HotKeyTest, OnPressMayDestroyTheHotKey) {
    ASSERT_EQ(hotKey->registerShortcut(Shortcut::standard), std::nullopt);
    bool called = false;
    hotKey->onPress = [&](UserTime) {
        called = true;
        hotKey.reset();
    };
    press("ctrl+super+m");
    press("ctrl+super+m");
    ASSERT_TRUE(runUntil([&] { return called; }));
    drain();
    EXPECT_EQ(hotKey, nullptr);
}

TEST_F(X11HotKeyTest, ChangedKeyboardMapMovesTheGrab) {
    ASSERT_EQ(hotKey->registerShortcut(Shortcut::standard), std::nullopt);
    // As on AZERTY: "m" moves to the key that types ";" on a US layout.
    const unsigned usM = server->keycode(XK_m);
    const unsigned usSemicolon = server->keycode(XK_semicolon);
    server->setKeySyms(usM, {XK_comma, XK_question});
    server->setKeySyms(usSemicolon, {XK_m, XK_M});
    ASSERT_EQ(server->keycode(XK_m), usSemicolon);
    // The map-change event may reach the hot key just after the first press; a press before it goes to
    // the focused window, so press until one is seen.
    for (int attempt = 0; attempt < 50 && presses.empty(); ++attempt) {
        press("ctrl+super+m");
        drain();
    }
    ASSERT_TRUE(pressed(1));
    EXPECT_EQ(hotKey->current(), Shortcut::standard);
}

TEST_F(X11HotKeyTest, KeyMissingFromTheLayoutUsesTheKeyInItsPlace) {
    // As on a Cyrillic-only layout: no key types "m"; the key in its place types the soft sign.
    const unsigned usM = server->keycode(XK_m);
    server->setKeySyms(usM, {XK_Cyrillic_softsign, XK_Cyrillic_SOFTSIGN});
    ASSERT_EQ(server->keycode(XK_m), 0u);
    ASSERT_EQ(hotKey->registerShortcut(Shortcut::standard), std::nullopt);
    press("ctrl+super+Cyrillic_softsign");
    ASSERT_TRUE(pressed(1));
}

TEST(X11HotKey, WithoutADisplayRegistrationFailsWithAMessage) {
    struct Case {
        std::string displayName;
        std::string mentions;
    };
    // ":64999" names a display no server is expected to run.
    const Case cases[] = {{"", "DISPLAY is not set"}, {":64999", ":64999"}};
    for (const auto& c : cases) {
        auto log = CapturingLogSink::install();
        X11HotKey hotKey(c.displayName);
        EXPECT_TRUE(log->contains(LogLevel::error, "app", "hot key handler not installed: "))
            << c.displayName;
        EXPECT_TRUE(log->contains(c.mentions)) << c.displayName;
        for (int round = 0; round < 2; ++round) {
            const auto failure = hotKey.registerShortcut(Shortcut::standard);
            ASSERT_TRUE(failure) << c.displayName;
            EXPECT_EQ(failure->kind, HotKey::Failure::Kind::refused);
            EXPECT_EQ(failure->status, HotKey::noDisplay);
            EXPECT_NE(failure->message.find(c.mentions), std::string::npos) << failure->message;
            EXPECT_EQ(hotKey.current(), std::nullopt);
        }
        hotKey.unregister();
    }
}

TEST(X11HotKey, KeyCodeWithoutAKeySymIsRefused) {
    std::string why;
    const auto server = PrivateXServer::start(why);
    if (!server)
        GTEST_SKIP() << why;
    X11HotKey hotKey(server->name());
    for (const std::uint16_t code : {std::uint16_t{10}, std::uint16_t{200}}) {
        const auto failure = hotKey.registerShortcut({code, M::command});
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind, HotKey::Failure::Kind::refused);
        EXPECT_EQ(failure->status, HotKey::unknownKey);
    }
}

// The trap must not swallow another connection's errors: those belong to whoever handled errors
// before it (GDK, in the app).
int othersErrors = 0;
int countOthers(Display*, XErrorEvent*) {
    ++othersErrors;
    return 0;
}

TEST(X11ErrorTrap, ClaimsOnlyItsOwnDisplaysErrorsAndRestoresTheHandler) {
    std::string why;
    const auto server = PrivateXServer::start(why);
    if (!server)
        GTEST_SKIP() << why;
    XDisplayPtr ours(XOpenDisplay(server->name().c_str()));
    XDisplayPtr theirs(XOpenDisplay(server->name().c_str()));
    ASSERT_TRUE(ours && theirs);

    const XErrorHandler before = XSetErrorHandler(&countOthers);
    othersErrors = 0;
    {
        X11ErrorTrap trap(ours.get());
        {
            X11ErrorTrap inner(ours.get());
            XUnmapWindow(ours.get(), 0x7ffffff);
            EXPECT_EQ(inner.sync(), BadWindow);
            EXPECT_EQ(inner.sync(), 0);
        }
        XUnmapWindow(theirs.get(), 0x7ffffff);
        XSync(theirs.get(), False);
        EXPECT_EQ(othersErrors, 1);
        EXPECT_EQ(trap.sync(), 0);

        XUnmapWindow(ours.get(), 0x7ffffff);
        EXPECT_EQ(trap.sync(), BadWindow);
        EXPECT_EQ(othersErrors, 1);

        // An error still on its way when the trap ends is the trap's, not the next handler's.
        XUnmapWindow(ours.get(), 0x7ffffff);
    }
    EXPECT_EQ(othersErrors, 1);
    EXPECT_EQ(XSetErrorHandler(before), &countOthers);
}

} // namespace
