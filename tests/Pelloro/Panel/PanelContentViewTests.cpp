// The panel's content kept in step with the model: the overlay follows every change of the page state
// on the next turn, its count-down ticks only while it can be seen, and the strip's drag area asks the
// model's actions.
#include "PanelRig.h"
#include "Platform/View/ViewQuery.h"

#include <gmock/gmock.h>

namespace pelloro {
namespace {

// Drives the panel's content view through the model and reads the outcome from the fake that the
// rig leaves in `content`: whether the overlay is up, the tree and update count of its host, and
// the menus that were popped up. The tests set the model, run the virtual queue and only then
// look, because the view follows the model by way of that queue. SetUp has to call make() first,
// since `content` is null until the controllers are built.
class PanelContentViewTest : public PanelRig {
protected:
    void SetUp() override { make(); }
};

TEST_F(PanelContentViewTest, TheOverlayIsShownExactlyWhileThePageIsNotReady) {
    EXPECT_TRUE(content->overlayShown);
    for (const auto& [page, shown] :
         std::vector<std::pair<AppModel::Page, bool>>{{AppModel::Page::ready(), false},
                                                      {AppModel::Page::failed("No"), true},
                                                      {AppModel::Page::ready(), false},
                                                      {AppModel::Page::offline(), true},
                                                      {AppModel::Page::loading(), true}}) {
        model.page.set(page);
        queue.runPending();
        EXPECT_EQ(content->overlayShown, shown);
        // Loading shows the overlay without any words, because it draws the skeleton. Only offline
        // and failed bring texts, so a shown overlay and an empty text list can go together.
        EXPECT_EQ(view::texts(content->overlayHost.tree()).empty(),
                  page.state != AppModel::Page::State::offline &&
                      page.state != AppModel::Page::State::failed);
    }
}

TEST_F(PanelContentViewTest, TheCountdownTicksOnceASecondOnlyWhileSeen) {
    model.page.set(AppModel::Page::failed("No"));
    model.nextRetry.set(queue.wallNow() + std::chrono::seconds(10));
    queue.runPending();
    const int updates = content->overlayHost.updates;
    queue.advance(Seconds(3));
    EXPECT_EQ(content->overlayHost.updates, updates) << "not on screen";

    content->setShown(true);
    queue.advance(Seconds(3));
    EXPECT_EQ(content->overlayHost.updates, updates + 3);
    // The retry was planned 10 seconds ahead; 3 passed unseen and 3 seen, which leaves 4. The text
    // comes from the clock and not from the number of ticks, which would give 7.
    EXPECT_TRUE(view::showsText(view::resolve(content->overlayHost.tree(), {}),
                                "Trying again by itself in 4 seconds"));

    content->setShown(false);
    queue.advance(Seconds(3));
    EXPECT_EQ(content->overlayHost.updates, updates + 3);

    // While it reloads there is no count-down.
    content->setShown(true);
    model.reloading.set(true);
    const int reloading = content->overlayHost.updates;
    queue.advance(Seconds(3));
    EXPECT_EQ(content->overlayHost.updates, reloading);
}

TEST_F(PanelContentViewTest, TheDragAreaMovesOrPutsBack) {
    std::vector<std::string> backs;
    AppModel::Actions actions;
    actions.putPanelBack = [&] { backs.push_back("put back"); };
    model.actions.set(actions);
    // True lets the press start a drag. A count of 2 runs putPanelBack instead and gives false,
    // and a count of 3 drags again, so the three presses add just one entry.
    EXPECT_TRUE(content->onStripPress(1));
    EXPECT_FALSE(content->onStripPress(2));
    EXPECT_TRUE(content->onStripPress(3));
    EXPECT_EQ(backs.size(), 1u);
    panel->content().setFullScreen(true);
    EXPECT_FALSE(content->onStripPress(1));
    EXPECT_FALSE(content->onStripPress(2));
    EXPECT_EQ(backs.size(), 1u);
}

TEST_F(PanelContentViewTest, MorePopsTheMenuUpFromTheContent) {
    const view::View strip = view::resolve(content->stripHost.tree(), {});
    const auto more = view::findButton(strip, "More");
    ASSERT_TRUE(more);
    more->press();
    ASSERT_EQ(content->menus.size(), 1u);
    EXPECT_EQ(content->menus[0].front().title, "Reload");
}

} // namespace
} // namespace pelloro
