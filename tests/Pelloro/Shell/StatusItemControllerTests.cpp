// The status item on its own: its icon follows new mail once per burst, and the model follows the tray
// host. How the delegate wires it (the stored choice, the click, the menu's rows reaching the
// controllers) is in the delegate's tests.
#include "Fakes/CapturingLogSink.h"
#include "Fakes/FakeMainQueue.h"
#include "Fakes/FakeSettingsStore.h"
#include "Fakes/FakeStatusItem.h"
#include "Pelloro/Services/Reporter.h"
#include "Pelloro/Shell/StatusItemController.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace pelloro {
namespace {

class StatusItemControllerTest : public ::testing::Test {
protected:
    void make() {
        auto made = std::make_unique<FakeStatusItem>();
        made->setHost(trayHost);
        item = made.get();
        status = std::make_unique<StatusItemController>(
            StatusItemController::Services{
                .model = model, .queue = queue, .settings = settings, .reporter = reporter},
            std::move(made));
    }

    AppModel model;
    FakeMainQueue queue;
    FakeSettingsStore settings;
    Reporter reporter;
    FakeStatusItem* item = nullptr;
    // Whether the desktop shows status items when the item is made.
    bool trayHost = true;
    std::unique_ptr<StatusItemController> status;
};

TEST_F(StatusItemControllerTest, TheModelFollowsTheTrayHostAndItsAbsenceIsLoggedOnce) {
    auto log = CapturingLogSink::install();
    make();
    EXPECT_TRUE(model.trayAvailable.get());
    item->setHost(false);
    EXPECT_FALSE(model.trayAvailable.get());
    item->setHost(true);
    EXPECT_TRUE(model.trayAvailable.get());
    item->setHost(false);
    EXPECT_FALSE(model.trayAvailable.get());
    const auto lines = log->lines();
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const auto& line) { return line.message.starts_with("no tray on this desktop"); }),
        1);
}

TEST_F(StatusItemControllerTest, ATrayKnownMissingWhenTheItemIsMadeIsTakenAtOnce) {
    auto log = CapturingLogSink::install();
    // A desktop without a session bus: the item knows before anyone listens.
    trayHost = false;
    make();
    EXPECT_FALSE(model.trayAvailable.get());
    EXPECT_TRUE(log->contains(LogLevel::notice, "app", "no tray on this desktop"));
}

TEST_F(StatusItemControllerTest, StatusIconSwapsOnNewMailOnTheNextTurnAndKeepsFollowing) {
    make();
    model.newMail.set(true);
    EXPECT_EQ(item->iconName(), "MenuBarIcon");
    queue.runPending();
    EXPECT_EQ(item->iconName(), "MenuBarIconNew");
    EXPECT_EQ(item->accessibilityText(), "Pelloro, new mail");

    model.newMail.set(false);
    model.newMail.set(true);
    model.newMail.set(false);
    EXPECT_EQ(queue.postedCount(), 1u); // one update for the burst
    queue.runPending();
    EXPECT_EQ(item->iconName(), "MenuBarIcon");
    EXPECT_EQ(item->accessibilityText(), "Pelloro");
}

} // namespace
} // namespace pelloro
