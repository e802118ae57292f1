#include "Fakes/FakeMainQueue.h"
#include "Platform/WeakPtr.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace pelloro;

namespace {

// Runs a callback when destroyed, like a member that finishes work on its way out.
struct RunsWhenDestroyed {
    std::function<void()> callback;
    ~RunsWhenDestroyed() {
        if (callback)
            callback();
    }
};

// An owner whose deferred work records what ran.
class Owner {
public:
    explicit Owner(std::vector<int>& ran) : ran_(ran) {}

    void note(int value) { ran_.push_back(value); }
    WeakPtr<Owner> weak() const { return weak_.get(); }
    void callOffPending() { weak_.invalidate(); }

    RunsWhenDestroyed member;

private:
    std::vector<int>& ran_;
    WeakPtrFactory<Owner> weak_{this};
};

TEST(WeakPtr, ResolvesWhileTheOwnerLivesAndNotAfter) {
    std::vector<int> ran;
    auto owner = std::make_unique<Owner>(ran);
    const auto weak = owner->weak();
    const auto copy = weak;
    EXPECT_EQ(weak.get(), owner.get());
    EXPECT_TRUE(copy);
    owner.reset();
    EXPECT_EQ(weak.get(), nullptr);
    EXPECT_FALSE(copy);
    EXPECT_FALSE(WeakPtr<Owner>());
}

TEST(WeakPtr, BoundWorkRunsOnlyForALivingOwner) {
    std::vector<int> ran;
    FakeMainQueue queue;
    auto owner = std::make_unique<Owner>(ran);
    queue.post([call = bindWeak(owner->weak(), &Owner::note)] { call(1); });
    queue.post(
        [call = weakly(owner->weak(), [](Owner& self, int value) { self.note(value * 10); })] { call(2); });
    queue.runPending();
    EXPECT_EQ(ran, (std::vector<int>{1, 20}));

    queue.post([call = bindWeak(owner->weak(), &Owner::note)] { call(3); });
    owner.reset();
    queue.runPending();
    EXPECT_EQ(ran, (std::vector<int>{1, 20}));
}

// The factory is the last member, so it goes first: work set off by the other members on their way
// out finds the owner gone.
TEST(WeakPtr, TheOwnerIsGoneForWorkItsMembersSetOffAsTheyGo) {
    std::vector<int> ran;
    auto owner = std::make_unique<Owner>(ran);
    owner->member.callback = [call = bindWeak(owner->weak(), &Owner::note)] { call(1); };
    owner.reset();
    EXPECT_TRUE(ran.empty());
}

TEST(WeakPtr, InvalidateCallsOffWhatWasHandedOutSoFar) {
    std::vector<int> ran;
    Owner owner(ran);
    auto before = bindWeak(owner.weak(), &Owner::note);
    owner.callOffPending();
    auto after = bindWeak(owner.weak(), &Owner::note);
    before(1);
    after(2);
    EXPECT_EQ(ran, std::vector<int>{2});
}

} // namespace
