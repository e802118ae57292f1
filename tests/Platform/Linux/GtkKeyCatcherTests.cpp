/*
 * Checks how key events become the strokes a shortcut recorder hears, and how X keycodes map to
 * the app's own key codes. The first tests feed plain values to the translation rules. The fixture
 * with a button sends keys to a real window and tells from the button's presses whether a caught
 * key got through; one test adds a second X client that grabs the shortcut. The last fixture
 * starts an X server for each test, so layouts can be changed freely, and compares the lookup
 * through X11Keymap with the one through GDK.
 */
#include "PelloroCore/KeyCode.h"
#include "Platform/Linux/GtkKeyCatcher.h"
#include "Platform/Linux/X11Keymap.h"
#include "Support/GtkTestSupport.h"
#include "Support/PrivateDesktop.h"
#include "Support/PrivateXServer.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
// Xlib's None and Bool would clash with GoogleTest's.
#undef None
#undef Bool

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace pelloro {
namespace {

using M = Shortcut::Modifiers;

// Control, Alt, Shift and Super stand for control, option, shift and command, and Super counts
// under either of its masks. For example, Alt_L pressed with GDK_CONTROL_MASK set gives control
// and option, while Control_R released with the same mask gives nothing.
TEST(GtkKeyCatcher, TheModifiersHeldAfterAnEvent) {
    struct Case {
        guint state;
        guint keyval;
        bool pressed;
        M held;
    };
    const Case cases[] = {
        // GDK's state is the state before the event: the key itself is added or taken away.
        {0, GDK_KEY_Control_L, true, M::control},
        {GDK_CONTROL_MASK, GDK_KEY_Control_R, false, {}},
        {GDK_CONTROL_MASK, GDK_KEY_Alt_L, true, M::control | M::option},
        {GDK_CONTROL_MASK | GDK_MOD1_MASK, GDK_KEY_Shift_R, true, M::control | M::option | M::shift},
        {GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SHIFT_MASK, GDK_KEY_Super_L, true,
         M::control | M::option | M::shift | M::command},
        {GDK_MOD4_MASK, GDK_KEY_Super_L, false, {}},
        {GDK_SUPER_MASK, GDK_KEY_k, true, M::command},
        {GDK_CONTROL_MASK | GDK_MOD1_MASK, GDK_KEY_k, true, M::control | M::option},
        // Caps Lock, Num Lock and AltGr change what keys type, not which shortcut is meant.
        {GDK_LOCK_MASK | GDK_MOD2_MASK, GDK_KEY_k, true, {}},
        {0, GDK_KEY_ISO_Level3_Shift, true, {}},
        {0, GDK_KEY_Caps_Lock, true, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GtkKeyCatcher::heldAfter(c.state, c.keyval, c.pressed), c.held)
            << std::hex << c.state << " " << c.keyval << " " << c.pressed;
}

// A modifier going down or up is reported as a change of modifiers without a key code. Another key
// is reported when pressed, with its code if it has one, and its release gives nothing.
TEST(GtkKeyCatcher, WhatACatchHearsOfAnEvent) {
    // The key lookup is passed in as a function, so this test needs no display. It knows one key:
    // 45 becomes 40.
    auto appKeyCode = [](unsigned xKeycode) -> std::optional<std::uint16_t> {
        if (xKeycode == 45)
            return std::uint16_t(40); // K
        return std::nullopt;
    };
    auto event = [](GdkEventType type, guint state, guint keyval, guint16 keycode) {
        GdkEventKey key{};
        key.type = type;
        key.state = state;
        key.keyval = keyval;
        key.hardware_keycode = keycode;
        return key;
    };
    using K = KeyStroke::Kind;
    EXPECT_EQ(GtkKeyCatcher::translate(event(GDK_KEY_PRESS, GDK_CONTROL_MASK, GDK_KEY_Alt_L, 64), appKeyCode),
              (KeyStroke{K::modifiersChanged, std::nullopt, M::control | M::option}));
    EXPECT_EQ(GtkKeyCatcher::translate(event(GDK_KEY_RELEASE, GDK_MOD1_MASK, GDK_KEY_Alt_L, 64), appKeyCode),
              (KeyStroke{K::modifiersChanged, std::nullopt, {}}));
    EXPECT_EQ(GtkKeyCatcher::translate(event(GDK_KEY_PRESS, GDK_CONTROL_MASK | GDK_MOD1_MASK, GDK_KEY_k, 45),
                                       appKeyCode),
              (KeyStroke{K::keyDown, std::uint16_t(40), M::control | M::option}));
    EXPECT_EQ(GtkKeyCatcher::translate(event(GDK_KEY_PRESS, 0, GDK_KEY_Insert, 118), appKeyCode),
              (KeyStroke{K::keyDown, std::nullopt, {}}))
        << "a key the app has no code for is still a press";
    EXPECT_EQ(GtkKeyCatcher::translate(event(GDK_KEY_RELEASE, GDK_CONTROL_MASK, GDK_KEY_k, 45), appKeyCode),
              std::nullopt);
    EXPECT_EQ(GtkKeyCatcher::translate(event(GDK_KEY_PRESS, 0, GDK_KEY_Escape, 200), appKeyCode),
              (KeyStroke{K::keyDown, KeyCode::escape, {}}))
        << "Escape is known by what it types, on whatever key and backend";
}

TEST(GtkKeyCatcher, WhatACatchHearsWhenTheFocusGoesWithKeysDown) {
    // Hardware keys as on a US keyboard: 37 Control, 64 Alt, 50 Shift, 133 Super, 45 K, 9 Escape.
    auto keyval = [](unsigned keycode) -> guint {
        switch (keycode) {
        case 37:
            return GDK_KEY_Control_L;
        case 64:
            return GDK_KEY_Alt_L;
        case 50:
            return GDK_KEY_Shift_L;
        case 133:
            return GDK_KEY_Super_L;
        case 45:
            return GDK_KEY_k;
        case 9:
            return GDK_KEY_Escape;
        default:
            return GDK_KEY_VoidSymbol;
        }
    };
    auto appKeyCode = [](unsigned keycode) -> std::optional<std::uint16_t> {
        if (keycode == 45)
            return std::uint16_t(40);
        if (keycode == 9)
            return KeyCode::escape;
        return std::nullopt;
    };
    using K = KeyStroke::Kind;
    // The keys still down are sorted into modifiers and one key with an app code. For {37, 45,
    // 64}, 37 gives control, 64 gives option and 45 gives code 40, which is heard as one key press
    // with both modifiers. The order of the list does not matter: in the second row the letter
    // comes before its modifiers.
    struct Case {
        std::vector<unsigned> down;
        std::optional<KeyStroke> heard;
    };
    const Case cases[] = {
        {{37, 45, 64}, KeyStroke{K::keyDown, std::uint16_t(40), M::control | M::option}},
        {{45, 50, 133}, KeyStroke{K::keyDown, std::uint16_t(40), M::shift | M::command}},
        {{45}, KeyStroke{K::keyDown, std::uint16_t(40), {}}},
        {{37, 64}, std::nullopt},    // modifiers alone: a click elsewhere while holding them
        {{}, std::nullopt},          // nothing down: an ordinary focus change
        {{37, 118}, std::nullopt},   // a key the app has no code for
        {{9, 64, 37}, std::nullopt}, // Escape is never a shortcut taken elsewhere
    };
    for (const auto& c : cases)
        EXPECT_EQ(GtkKeyCatcher::heldAtFocusLoss(c.down, keyval, appKeyCode), c.heard) << c.down.size();
}

// The focused button is the probe: Space would press it, so its count shows whether a key reached
// the window.
class GtkKeyCatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        PELLORO_REQUIRE_GTK();
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        go = gtk_button_new_with_label("Go");
        g_signal_connect(go, "clicked",
                         G_CALLBACK(+[](GtkButton*, gpointer data) { ++*static_cast<int*>(data); }),
                         &presses);
        gtk_container_add(GTK_CONTAINER(window), go);
        gtk_widget_show_all(window);
        testing::pump();
        gtk_widget_grab_focus(go);
    }
    void TearDown() override {
        // This also runs when SetUp stopped before the window was made. The turns after the
        // destruction let its remaining events be handled before the next test.
        if (window)
            gtk_widget_destroy(window);
        testing::pump(2);
    }

    // The state is what GDK reports, the modifiers held before this event. So Control is pressed
    // with 0 and released with GDK_CONTROL_MASK.
    void send(GdkEventType type, guint keyval, guint state = 0) {
        testing::sendKey(window, type, keyval, state);
    }

    GtkWidget* window = nullptr;
    GtkWidget* go = nullptr;
    int presses = 0;
    // As a member of the fixture the catcher outlives the subscriptions, which are local to the
    // test bodies.
    GtkKeyCatcher catcher;
};

TEST_F(GtkKeyCatcherTest, ACaughtKeyReachesNothingInTheWindowUntilTheCatchEnds) {
    std::vector<KeyStroke> heard;
    auto catching = catcher.catchKeys([&](const KeyStroke& stroke) { heard.push_back(stroke); });
    send(GDK_KEY_PRESS, GDK_KEY_Control_L);
    send(GDK_KEY_PRESS, GDK_KEY_space, GDK_CONTROL_MASK);
    send(GDK_KEY_RELEASE, GDK_KEY_space, GDK_CONTROL_MASK);
    send(GDK_KEY_RELEASE, GDK_KEY_Control_L, GDK_CONTROL_MASK);
    // Four events give three strokes: the release of Space is kept from the button but not
    // reported.
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0], (KeyStroke{KeyStroke::Kind::modifiersChanged, std::nullopt, M::control}));
    EXPECT_EQ(heard[1].kind, KeyStroke::Kind::keyDown);
    EXPECT_EQ(heard[1].modifiers, M::control);
    EXPECT_EQ(heard[2], (KeyStroke{KeyStroke::Kind::modifiersChanged, std::nullopt, {}}));
    EXPECT_EQ(presses, 0) << "the focused button never saw Space";

    catching.reset();
    send(GDK_KEY_PRESS, GDK_KEY_space);
    send(GDK_KEY_RELEASE, GDK_KEY_space);
    EXPECT_EQ(presses, 1) << "once the catch ends the window has its keys again";
    EXPECT_EQ(heard.size(), 3u);
}

TEST_F(GtkKeyCatcherTest, AHandlerMayEndItsOwnCatch) {
    Subscription catching;
    int heard = 0;
    // The subscription is declared first so that the handler can reach it by reference. It ends
    // the catch while the catcher is still calling it, so a catcher that went on using the ended
    // catch would fail here. The second Escape finds no catch, and the count stays at 1.
    catching = catcher.catchKeys([&](const KeyStroke&) {
        ++heard;
        catching.reset();
    });
    send(GDK_KEY_PRESS, GDK_KEY_Escape);
    send(GDK_KEY_PRESS, GDK_KEY_Escape);
    EXPECT_EQ(heard, 1);
}

// Another program's grab of the keys takes the focus from the window instead of letting the keys in:
// the catch still hears them. On a desktop of the test's own: keys pressed on the shared display would
// reach the windows of the tests running beside this one, and theirs could take the focus from this.
TEST_F(GtkKeyCatcherTest, HearsAShortcutAnotherProgramGrabs) {
    auto& desktop = PrivateDesktop::shared();
    if (!desktop.display)
        GTEST_SKIP() << desktop.why;
    if (!PrivateXServer::has("xdotool"))
        GTEST_SKIP() << "xdotool is not installed; this test presses keys with it";
    // A second connection counts as another client to the X server, so its grab acts like one made
    // by a different program.
    XDisplayPtr other(XOpenDisplay(desktop.server->name().c_str()));
    ASSERT_TRUE(other);
    const unsigned k = XKeysymToKeycode(other.get(), XK_k);
    // X matches a grab's modifiers exactly, lock keys included. Without the four combinations of
    // Caps Lock and Mod2, usually Num Lock, a lock that is on would keep the grab from taking the
    // key.
    for (const unsigned locks : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
        XGrabKey(other.get(), int(k), ControlMask | Mod1Mask | locks, DefaultRootWindow(other.get()), True,
                 GrabModeAsync, GrabModeAsync);
    // Xlib buffers requests; this waits until the server has handled the grabs, so they are in
    // place before the key is pressed.
    XSync(other.get(), False);

    GtkWidget* focused = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_screen(GTK_WINDOW(focused), gdk_display_get_default_screen(desktop.display));
    gtk_widget_show_all(focused);
    gtk_window_present(GTK_WINDOW(focused));
    // The window must have the focus before the keys go down, since the catch learns of the
    // grabbed key from losing it.
    testing::pumpUntil([&] { return gtk_window_has_toplevel_focus(GTK_WINDOW(focused)); });
    ASSERT_TRUE(gtk_window_has_toplevel_focus(GTK_WINDOW(focused))) << "the window manager gave no focus";

    std::vector<KeyStroke> heard;
    auto catching = catcher.catchKeys([&](const KeyStroke& stroke) { heard.push_back(stroke); });
    std::string output;
    ASSERT_TRUE(desktop.server->run({"xdotool", "keydown", "ctrl+alt+k"}, &output)) << output;
    const KeyStroke taken{KeyStroke::Kind::keyDown, std::uint16_t(40), M::control | M::option};
    // The modifiers pressed on the way may be heard as strokes of their own, so the expected one
    // is searched for anywhere in the list.
    testing::pumpUntil([&] { return std::find(heard.begin(), heard.end(), taken) != heard.end(); });
    EXPECT_NE(std::find(heard.begin(), heard.end(), taken), heard.end());
    // The desktop is shared with other tests, and keys left down would count as held there.
    EXPECT_TRUE(desktop.server->run({"xdotool", "keyup", "k", "keyup", "ctrl+alt"}));
    catching.reset();
    gtk_widget_destroy(focused);
    testing::pump();
}

class AppKeyCodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        server = PrivateXServer::start(why);
        if (!server)
            GTEST_SKIP() << why;
        display.reset(XOpenDisplay(server->name().c_str()));
        ASSERT_TRUE(display);
    }
    std::optional<std::uint16_t> appKeyCode(unsigned xKeycode) const {
        // The keymap is read from the server again for each lookup, so a layout changed by
        // setKeySyms is seen by the next call without waiting for an event.
        auto keymap = X11Keymap::read(display.get());
        return keymap ? keymap->appKeyCode(xKeycode) : std::nullopt;
    }
    std::optional<unsigned> xKeycode(std::uint16_t code) const {
        auto keymap = X11Keymap::read(display.get());
        return keymap ? keymap->keycode(code) : std::nullopt;
    }

    // The display is declared after the server and so is closed before it, while the server is
    // still there to answer.
    std::unique_ptr<PrivateXServer> server;
    XDisplayPtr display;
};

TEST_F(AppKeyCodeTest, EveryKeyTheHotKeyGrabsReadsBackAsItsCode) {
    for (const auto& entry : KeyCode::all) {
        // A code that no key of this server's layout produces has no keycode and is passed over.
        // The others must survive the round trip from code to keycode and back.
        if (const auto key = xKeycode(entry.code)) {
            EXPECT_EQ(appKeyCode(*key), entry.code) << entry.name;
        }
    }
    const unsigned shift = server->keycode(XK_Shift_L);
    EXPECT_EQ(appKeyCode(shift), std::nullopt) << "a modifier key has no code of its own";
}

// The catch reads keys through GDK, on whatever backend; on X11 it must name every key as the hot key
// finds it.
TEST_F(AppKeyCodeTest, GdkNamesEveryKeyAsTheHotKeyFindsIt) {
    PELLORO_REQUIRE_GTK();
    // A display of its own, opened on the private server, keeps the layout change below away from
    // GTK's default display.
    GdkDisplay* gdkDisplay = gdk_display_open(server->name().c_str());
    ASSERT_TRUE(gdkDisplay);
    auto viaGdk = [&](unsigned key) {
        return GtkKeyCatcher::appKeyCode(gdk_keymap_get_for_display(gdkDisplay), key, 0);
    };
    for (const auto& entry : KeyCode::all) {
        if (const auto key = xKeycode(entry.code)) {
            EXPECT_EQ(viaGdk(*key), entry.code) << entry.name;
        }
    }
    EXPECT_EQ(viaGdk(server->keycode(XK_Shift_L)), std::nullopt);

    // Both places are looked up before the change; afterwards the same symbols would lead to the
    // opposite keys.
    const unsigned placeOfY = server->keycode(XK_y);
    const unsigned placeOfZ = server->keycode(XK_z);
    server->setKeySyms(placeOfY, {XK_z, XK_Z});
    server->setKeySyms(placeOfZ, {XK_y, XK_Y});
    const std::uint16_t y = 16, z = 6;
    // GDK keeps its keymap until the server's notice of the change has come through the main loop,
    // so the new layout shows up only after some turns.
    testing::pumpUntil([&] { return viaGdk(placeOfY) == z; });
    EXPECT_EQ(viaGdk(placeOfY), z);
    EXPECT_EQ(viaGdk(placeOfZ), y);
    gdk_display_close(gdkDisplay);
}

TEST_F(AppKeyCodeTest, FollowsTheLayoutAsTheHotKeyDoes) {
    // As on a German layout: the keys in the places of Y and Z type each other's letters.
    const unsigned placeOfY = server->keycode(XK_y);
    const unsigned placeOfZ = server->keycode(XK_z);
    server->setKeySyms(placeOfY, {XK_z, XK_Z});
    server->setKeySyms(placeOfZ, {XK_y, XK_Y});
    const std::uint16_t y = 16, z = 6;
    EXPECT_EQ(appKeyCode(placeOfY), z);
    EXPECT_EQ(appKeyCode(placeOfZ), y);
    // The reverse lookup follows as well: the code of Z, 6, now leads to the key in the place of
    // Y, so a hot key is grabbed where its letter is typed.
    EXPECT_EQ(xKeycode(z), placeOfY);
}

} // namespace
} // namespace pelloro
