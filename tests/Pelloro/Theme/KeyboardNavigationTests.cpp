#include "Fakes/FakeAppearance.h"
#include "Fakes/FakeInputMonitor.h"
#include "Pelloro/Theme/KeyboardNavigation.h"

#include <gtest/gtest.h>

namespace pelloro {
namespace {

using Kind = InputEvent::Kind;

struct EventCase {
    const char* what;
    bool before;
    InputEvent event;
    bool after;
};

TEST(KeyboardNavigation, EventTable) {
    const EventCase cases[] = {
        {"Tab turns it on", false, {Kind::keyDown, InputEvent::tab}, true},
        {"Tab keeps it on", true, {Kind::keyDown, InputEvent::tab}, true},
        {"a letter does not turn it on", false, {Kind::keyDown, 0}, false},
        {"a letter does not turn it off", true, {Kind::keyDown, 0}, true},
        {"space does not turn it off", true, {Kind::keyDown, 49}, true},
        {"an arrow does not turn it off", true, {Kind::keyDown, 125}, true},
        {"an unknown key changes nothing", true, {Kind::keyDown, InputEvent::unknownKey}, true},
        {"a mouse press turns it off", true, {Kind::mouseDown}, false},
        {"a mouse press leaves it off", false, {Kind::mouseDown}, false},
        {"a window shown turns it off", true, {Kind::windowShown}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyboardNavigation::next(c.before, c.event), c.after) << c.what;
}

class KeyboardNavigationTest : public testing::Test {
protected:
    FakeAppearance appearance;
    FakeInputMonitor input;
    KeyboardNavigation navigation{appearance};
};

TEST_F(KeyboardNavigationTest, StartsOffWithRingsHidden) {
    EXPECT_FALSE(navigation.active());
    EXPECT_FALSE(appearance.focusRingsShown());
}

TEST_F(KeyboardNavigationTest, WatchesInputOnceAndDrivesTheRings) {
    navigation.start(input);
    navigation.start(input);
    EXPECT_EQ(input.watchCalls, 1);

    input.send({Kind::keyDown, InputEvent::tab});
    EXPECT_TRUE(navigation.active());
    EXPECT_TRUE(appearance.focusRingsShown());

    input.send({Kind::mouseDown});
    EXPECT_FALSE(navigation.active());
    EXPECT_FALSE(appearance.focusRingsShown());
}

TEST_F(KeyboardNavigationTest, OnlyRealChangesNotify) {
    int changes = 0;
    auto subscription = navigation.observe([&](bool) { ++changes; });
    const int ringChangesBefore = appearance.ringChanges;

    navigation.setActive(false);
    EXPECT_EQ(changes, 0);
    navigation.setActive(true);
    navigation.setActive(true);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(appearance.ringChanges, ringChangesBefore + 1);
}

TEST_F(KeyboardNavigationTest, StopsWatchingWhenGone) {
    {
        KeyboardNavigation shortLived(appearance);
        shortLived.start(input);
        EXPECT_TRUE(input.watched());
    }
    EXPECT_FALSE(input.watched());
    input.send({Kind::keyDown, InputEvent::tab});
}

} // namespace
} // namespace pelloro
