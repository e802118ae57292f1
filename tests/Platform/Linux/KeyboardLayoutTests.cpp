#include "PelloroCore/KeyCode.h"
#include "Platform/Linux/X11KeyboardLayout.h"
#include "Support/PrivateXServer.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
// Xlib's None and Bool would clash with GoogleTest's.
#undef None
#undef Bool

#include <gtest/gtest.h>

using namespace pelloro;

namespace {

TEST(X11KeyboardLayout, KeySymNamesAreUpperCasedCharactersOrNone) {
    struct Case {
        std::uint32_t keySym;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {XK_a, "A"},
        {XK_A, "A"},
        {XK_7, "7"},
        {XK_backslash, "\\"},
        {XK_eacute, "É"},
        {XK_ssharp, "SS"},
        {XK_Cyrillic_softsign, "Ь"},
        {XK_space, std::nullopt},
        {XK_nobreakspace, std::nullopt},
        {XK_Tab, std::nullopt},
        {XK_BackSpace, std::nullopt},
        {XK_Return, std::nullopt},
        {XK_F5, std::nullopt},
        {XK_Shift_L, std::nullopt},
        {0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(X11KeyboardLayout::keySymName(c.keySym), c.name) << std::hex << c.keySym;
}

TEST(X11KeyboardLayout, WithoutADisplayEveryNameIsNone) {
    for (const std::string displayName : {"", ":64999"}) {
        const X11KeyboardLayout layout(displayName);
        EXPECT_EQ(layout.name(KeyCode::a), std::nullopt) << displayName;
        EXPECT_EQ(layout.name(KeyCode::space), std::nullopt) << displayName;
    }
}

class X11KeyboardLayoutTest : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        server = PrivateXServer::start(why);
        if (!server)
            GTEST_SKIP() << why;
    }

    std::unique_ptr<PrivateXServer> server;
};

TEST_F(X11KeyboardLayoutTest, DefaultLayoutNamesCharacterKeysOnly) {
    const X11KeyboardLayout layout(server->name());
    struct Case {
        std::uint16_t code;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {KeyCode::a, "A"},
        {KeyCode::m, "M"},
        {29, "0"},
        {42, "\\"},
        {50, "`"},
        {39, "'"},
        {96, std::nullopt},
        {KeyCode::space, std::nullopt},
        {KeyCode::escape, std::nullopt},
        {10, std::nullopt},
        {56, std::nullopt},
        {200, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(layout.name(c.code), c.name) << c.code;
    // Every character key on a US layout prints its own ANSI name.
    for (const auto& entry : KeyCode::ansi)
        EXPECT_EQ(layout.name(entry.code), std::string(entry.name)) << entry.code;
}

TEST_F(X11KeyboardLayoutTest, NamesFollowTheActiveGroupAndTheKeysPlace) {
    const X11KeyboardLayout layout(server->name());
    const unsigned usM = server->keycode(XK_m);
    const unsigned usQ = server->keycode(XK_q);
    // US and Russian, as two groups.
    server->setKeySyms(usM, {XK_m, XK_M, XK_Cyrillic_softsign, XK_Cyrillic_SOFTSIGN});
    server->setKeySyms(usQ, {XK_q, XK_Q, XK_Cyrillic_shorti, XK_Cyrillic_SHORTI});
    EXPECT_EQ(layout.name(KeyCode::m), "M");

    server->lockGroup(1);
    EXPECT_EQ(layout.name(KeyCode::m), "Ь");
    EXPECT_EQ(layout.name(KeyCode::q), "Й");
    // Keys with one group print the same in every group.
    EXPECT_EQ(layout.name(KeyCode::a), "A");
    EXPECT_EQ(layout.name(96), std::nullopt);

    // Russian alone: no key types "m", so the key in its place is named.
    server->lockGroup(0);
    server->setKeySyms(usM, {XK_Cyrillic_softsign, XK_Cyrillic_SOFTSIGN});
    EXPECT_EQ(layout.name(KeyCode::m), "Ь");
    // As on AZERTY: the app's M is the key that types "m", wherever it is.
    const unsigned usSemicolon = server->keycode(XK_semicolon);
    server->setKeySyms(usSemicolon, {XK_m, XK_M});
    EXPECT_EQ(layout.name(KeyCode::m), "M");
}

} // namespace
