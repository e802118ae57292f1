/*
 * Checks key names and key classes against literal codes and against the tables themselves.
 * Samples and boundary codes fix the expected names first; later tests walk the ansi and special
 * lists, so that name(), isCharacter() and the joined list all must agree with them.
 */
#include "PelloroCore/KeyCode.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

using namespace pelloro;

namespace {

TEST(KeyCode, NamesSpecialKeysBeforeCharactersAndNothingElse) {
    struct Case {
        std::uint16_t code;
        std::optional<std::string_view> name;
    };
    // Code 0 is a real key, so zero cannot stand for "no key". A code without a name gives
    // nullopt, up to 65535, the largest 16-bit value.
    const Case cases[] = {
        {0, "A"},
        {KeyCode::m, "M"},
        {42, "\\"},
        {39, "'"},
        {50, "`"},
        {KeyCode::space, "Space"},
        {KeyCode::tab, "⇥"},
        {KeyCode::returnKey, "↩"},
        {KeyCode::deleteKey, "⌫"},
        {KeyCode::escape, "⎋"},
        {117, "⌦"},
        {122, "F1"},
        {90, "F20"},
        {10, std::nullopt},
        {54, std::nullopt},
        {127, std::nullopt},
        {128, std::nullopt},
        {200, std::nullopt},
        {65535, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyCode::name(c.code), c.name) << c.code;
}

TEST(KeyCode, TablesHoldEveryKeyOnceAndAllListsThemInOrder) {
    EXPECT_EQ(KeyCode::ansi.size(), 47u);
    EXPECT_EQ(KeyCode::special.size(), 34u);
    // Must stop the test on a mismatch, since the loop's indexes into special come from the size
    // of all and could run past its end.
    ASSERT_EQ(KeyCode::all.size(), KeyCode::ansi.size() + KeyCode::special.size());
    std::set<std::uint16_t> codes;
    for (std::size_t i = 0; i < KeyCode::all.size(); ++i) {
        // With 47 ansi keys, index 46 is the last of them and index 47 reads special[0].
        const auto& expected =
            i < KeyCode::ansi.size() ? KeyCode::ansi[i] : KeyCode::special[i - KeyCode::ansi.size()];
        EXPECT_EQ(KeyCode::all[i].code, expected.code);
        EXPECT_EQ(KeyCode::all[i].name, expected.name);
        EXPECT_TRUE(codes.insert(expected.code).second) << "twice: " << expected.code;
        EXPECT_EQ(KeyCode::name(expected.code), expected.name);
    }
}

TEST(KeyCode, CharacterKeysAreExactlyTheAnsiTable) {
    for (const auto& entry : KeyCode::ansi)
        EXPECT_TRUE(KeyCode::isCharacter(entry.code)) << entry.name;
    for (const auto& entry : KeyCode::special)
        EXPECT_FALSE(KeyCode::isCharacter(entry.code)) << entry.name;
    EXPECT_FALSE(KeyCode::isCharacter(10));
    EXPECT_FALSE(KeyCode::isCharacter(65535));
}

TEST(KeyCode, ModifierKeysAre54To63) {
    EXPECT_FALSE(KeyCode::isModifier(53));
    // Code 54 is a modifier although name() has nothing for it.
    for (std::uint16_t code = 54; code <= 63; ++code)
        EXPECT_TRUE(KeyCode::isModifier(code)) << code;
    EXPECT_FALSE(KeyCode::isModifier(64));
    EXPECT_FALSE(KeyCode::isModifier(0));
}

TEST(KeyCode, FunctionKeysAreExactlyF1ToF20) {
    std::set<std::string> found;
    // The counter is wider than a key code: a 16-bit one would wrap from 65535 to 0 and never end
    // the loop.
    for (unsigned code = 0; code <= 65535; ++code) {
        if (KeyCode::isFunctionKey(static_cast<std::uint16_t>(code)))
            found.insert(std::string(*KeyCode::name(static_cast<std::uint16_t>(code))));
    }
    std::set<std::string> expected;
    for (int n = 1; n <= 20; ++n)
        expected.insert("F" + std::to_string(n));
    EXPECT_EQ(found, expected);
    EXPECT_FALSE(KeyCode::isFunctionKey(KeyCode::space));
    EXPECT_FALSE(KeyCode::isFunctionKey(KeyCode::f)); // the letter F is a character, not F-anything
}

} // namespace
