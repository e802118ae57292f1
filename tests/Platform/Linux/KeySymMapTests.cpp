#include "PelloroCore/KeyCode.h"
#include "Platform/Linux/KeySymMap.h"

#include <X11/X.h>
#include <X11/keysym.h>
// Xlib's None would clash with GoogleTest's.
#undef None

#include <gtest/gtest.h>
#include <set>

using namespace pelloro;

namespace {

TEST(KeySymMap, EveryNamedKeyCodeMapsToOwnKeySymAndBack) {
    std::set<std::uint32_t> seen;
    for (const auto& entry : KeyCode::all) {
        const auto keySym = KeySymMap::keySym(entry.code);
        ASSERT_TRUE(keySym) << entry.code << " " << entry.name;
        EXPECT_TRUE(seen.insert(*keySym).second) << "two key codes share keysym " << *keySym;
        EXPECT_EQ(KeySymMap::keyCode(*keySym), entry.code) << entry.name;
        // Character keys have a place for layouts that lack the keysym; the others need none.
        EXPECT_EQ(KeySymMap::keyName(entry.code).has_value(), KeyCode::isCharacter(entry.code)) << entry.name;
    }
}

TEST(KeySymMap, KnownKeysMapToTheirUsKeySyms) {
    struct Case {
        std::uint16_t code;
        std::uint32_t keySym;
        std::optional<std::string_view> keyName;
    };
    const Case cases[] = {
        {KeyCode::a, XK_a, "AC01"},
        {KeyCode::m, XK_m, "AB07"},
        {KeyCode::q, XK_q, "AD01"},
        {29, XK_0, "AE10"},
        {18, XK_1, "AE01"},
        {42, XK_backslash, "BKSL"},
        {50, XK_grave, "TLDE"},
        {39, XK_apostrophe, "AC11"},
        {KeyCode::space, XK_space, {}},
        {KeyCode::returnKey, XK_Return, {}},
        {KeyCode::deleteKey, XK_BackSpace, {}},
        {117, XK_Delete, {}},
        {116, XK_Prior, {}},
        {121, XK_Next, {}},
        {122, XK_F1, {}},
        {96, XK_F5, {}},
        {90, XK_F20, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeySymMap::keySym(c.code), c.keySym) << c.code;
        EXPECT_EQ(KeySymMap::keyName(c.code), c.keyName) << c.code;
    }
}

TEST(KeySymMap, ShiftedFormsNameTheSameKeyAndUnknownsNameNone) {
    EXPECT_EQ(KeySymMap::keyCode(XK_A), KeyCode::a);
    EXPECT_EQ(KeySymMap::keyCode(XK_M), KeyCode::m);
    EXPECT_EQ(KeySymMap::keyCode(XK_Z), 6);
    EXPECT_EQ(KeySymMap::keyCode(XK_ISO_Left_Tab), KeyCode::tab);

    EXPECT_EQ(KeySymMap::keyCode(XK_Shift_L), std::nullopt);
    EXPECT_EQ(KeySymMap::keyCode(XK_exclam), std::nullopt);
    EXPECT_EQ(KeySymMap::keyCode(XK_F21), std::nullopt);
    EXPECT_EQ(KeySymMap::keyCode(0), std::nullopt);
    EXPECT_EQ(KeySymMap::keySym(10), std::nullopt);
    EXPECT_EQ(KeySymMap::keySym(56), std::nullopt);
    EXPECT_EQ(KeySymMap::keySym(65535), std::nullopt);
    EXPECT_EQ(KeySymMap::keyName(KeyCode::space), std::nullopt);
}

TEST(KeySymMap, ModifiersMapBothWaysAndDropUnknownBits) {
    using M = Shortcut::Modifiers;
    struct Case {
        M modifiers;
        std::uint32_t mask;
    };
    const Case cases[] = {
        {{}, 0},
        {M::command, Mod4Mask},
        {M::option, Mod1Mask},
        {M::control, ControlMask},
        {M::shift, ShiftMask},
        {M::control | M::command, ControlMask | Mod4Mask},
        {M::control | M::option | M::shift | M::command, ControlMask | Mod1Mask | ShiftMask | Mod4Mask},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeySymMap::modifierMask(c.modifiers), c.mask) << c.modifiers.rawValue;
        EXPECT_EQ(KeySymMap::modifiers(c.mask), c.modifiers) << c.mask;
    }
    EXPECT_EQ(KeySymMap::modifierMask(M{8 | 16 | (std::int64_t{1} << 40)}), Mod4Mask);
    EXPECT_EQ(KeySymMap::modifierMask(M{-1}), ControlMask | Mod1Mask | ShiftMask | Mod4Mask);
    // Locks, Num Lock's usual bit and mouse buttons are no part of a shortcut.
    EXPECT_EQ(KeySymMap::modifiers(LockMask | Mod2Mask | Button1Mask | ControlMask), M::control);
}

} // namespace
