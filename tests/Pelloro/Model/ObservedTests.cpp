/*
 * Checks when a watched value tells its observers: in the order they subscribed, and only if the
 * value differs unless the type skips the comparison. Observers that join or leave during a round
 * are covered too.
 */
#include "Pelloro/Model/Observed.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace pelloro;

namespace {

// A field and a log of what its observers were told.
struct ObservedField : ::testing::Test {
    Observed<int> field{0};
    std::vector<std::string> told;

    Subscription recorder(std::string name) {
        // Reads the field inside the callback, so the log also proves the new value is stored
        // before observers run.
        return field.observe([this, name] { told.push_back(name + " " + std::to_string(field.get())); });
    }
};

TEST_F(ObservedField, TellsEveryObserverInOrderAndOnlyOnARealChange) {
    auto first = recorder("first");
    auto second = recorder("second");
    field.set(0);
    EXPECT_TRUE(told.empty()) << "the same value tells nobody";
    field.set(1);
    field.set(1);
    field.set(2);
    EXPECT_EQ(told, (std::vector<std::string>{"first 1", "second 1", "first 2", "second 2"}));
}

TEST_F(ObservedField, AnObserverAddedWhileTellingHearsOnlyTheNextChange) {
    Subscription late;
    auto first = field.observe([&] {
        // Subscribes once only: the first change adds the late observer, the second is the first
        // it hears.
        if (!late.active())
            late = recorder("late");
    });
    field.set(1);
    EXPECT_TRUE(told.empty());
    field.set(2);
    EXPECT_EQ(told, std::vector<std::string>{"late 2"});
}

TEST_F(ObservedField, AnObserverEndedWhileTellingIsNotTold) {
    Subscription second;
    // Has to subscribe before the second observer, so that its turn comes first and can end the
    // other.
    auto first = field.observe([&] { second.reset(); });
    second = recorder("second");
    field.set(1);
    EXPECT_TRUE(told.empty());
}

TEST(Observed, WithoutComparisonEveryAssignmentTells) {
    Observed<std::shared_ptr<int>, AlwaysNotify> field;
    int told = 0;
    auto subscription = field.observe([&] { ++told; });
    const auto same = std::make_shared<int>(1);
    field.set(same);
    field.set(same);
    EXPECT_EQ(told, 2);
}

} // namespace
