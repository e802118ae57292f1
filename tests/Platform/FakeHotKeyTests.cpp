// The doubles the controller tests use must keep the real hot key's and layout's contracts.
#include "Fakes/FakeHotKey.h"
#include "Fakes/FakeKeyboardLayout.h"

#include <gtest/gtest.h>

using namespace pelloro;

namespace {

// registerShortcut returns nothing on success and a failure otherwise. A failed call must also
// drop the shortcut registered before it, so after the first failure current() is empty and does
// not fall back to Shortcut::standard.
TEST(FakeHotKey, FailedRegistrationLeavesNothingRegisteredAndNothingPressed) {
    FakeHotKey hotKey;
    std::vector<Seconds> presses;
    hotKey.onPress = [&](UserTime press) { presses.push_back(press.at); };
    const Shortcut optionCommandK{40, Shortcut::Modifiers::option | Shortcut::Modifiers::command};

    ASSERT_EQ(hotKey.registerShortcut(Shortcut::standard), std::nullopt);
    hotKey.take(optionCommandK);
    const auto taken = hotKey.registerShortcut(optionCommandK);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->kind, HotKey::Failure::Kind::taken);
    EXPECT_EQ(hotKey.current(), std::nullopt);
    EXPECT_FALSE(hotKey.press(Seconds(1)));

    // Unlike a taken shortcut, a refused one carries a status, and the 2 given here must come back
    // unchanged.
    hotKey.refuse(Shortcut::standard, 2);
    const auto refused = hotKey.registerShortcut(Shortcut::standard);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind, HotKey::Failure::Kind::refused);
    EXPECT_EQ(refused->status, 2);

    // Once released, the same shortcut registers normally, and a press reaches onPress with the
    // time it was given.
    hotKey.release(optionCommandK);
    ASSERT_EQ(hotKey.registerShortcut(optionCommandK), std::nullopt);
    EXPECT_TRUE(hotKey.press(Seconds(7)));
    EXPECT_EQ(presses, std::vector<Seconds>{Seconds(7)});
    // Attempts are logged whether or not they succeed: four calls, of which the second and third
    // failed.
    EXPECT_EQ(hotKey.registrations, (std::vector<Shortcut>{Shortcut::standard, optionCommandK,
                                                           Shortcut::standard, optionCommandK}));

    hotKey.unregister();
    EXPECT_EQ(hotKey.unregistrations, 1);
    EXPECT_FALSE(hotKey.press(Seconds(8)));
}

TEST(FakeKeyboardLayout, NamesOnlyTheKeysItWasGiven) {
    // Key 16 is labelled Z here, so display must take the label from the lookup and not from a
    // fixed table.
    const FakeKeyboardLayout german{{KeyCode::a, "A"}, {16, "Z"}};
    const Shortcut commandY{16, Shortcut::Modifiers::command};
    EXPECT_EQ(commandY.display(german.lookup()), "Super+Z");
    // The layout was given no name for the space key, yet display still names it.
    const Shortcut commandSpace{KeyCode::space, Shortcut::Modifiers::command};
    EXPECT_EQ(commandSpace.display(german.lookup()), "Super+Space");
    // A key without an entry gives nothing, not an empty name.
    EXPECT_EQ(german.name(KeyCode::m), std::nullopt);
}

} // namespace
