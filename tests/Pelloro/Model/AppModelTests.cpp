/*
 * Checks the rules the model's observable fields follow: setting a field tells its observers when
 * the value differs from the stored one, while the action table tells on each set. Counter
 * subscribes to one field and counts the calls, so a test creates it first, then sets values and
 * compares the count. The last tests cover subscriptions that end from within their own callback
 * or outlive the model.
 */
#include "Pelloro/Model/AppModel.h"

#include <gtest/gtest.h>

using namespace pelloro;

namespace {

// Counts how often one field tells its observers.
template <class Field> struct Counter {
    int told = 0;
    Subscription subscription;
    // The callback keeps the address of this Counter, so a Counter has to stay where it was built.
    // Subscribing by itself must not call back, as the counts below start from 0.
    explicit Counter(Field& field) : subscription(field.observe([this] { ++told; })) {}
};

TEST(AppModel, StartsWithTheDocumentedValues) {
    AppModel model;
    EXPECT_EQ(model.page.get(), AppModel::Page::loading());
    EXPECT_FALSE(model.reloading.get());
    EXPECT_FALSE(model.nextRetry.get());
    EXPECT_FALSE(model.loadError.get());
    EXPECT_TRUE(model.online.get());
    EXPECT_FALSE(model.panelVisible.get());
    EXPECT_FALSE(model.fullScreen.get());
    EXPECT_FALSE(model.fullScreenInFront.get());
    EXPECT_EQ(model.shortcut.get(), Shortcut::standard);
    EXPECT_FALSE(model.shortcutTaken.get());
    EXPECT_EQ(model.notificationPermission.get(), AppModel::Permission::notAsked);
    EXPECT_EQ(model.delivery.get(), AppModel::Delivery::signedOut);
    EXPECT_EQ(model.unread.get(), 0);
    EXPECT_FALSE(model.newMail.get());
    EXPECT_TRUE(model.showInMenuBar.get());
    EXPECT_EQ(model.loginItem.get(), LoginItemState::off);
    EXPECT_EQ(model.update.get(), AppModel::Update::idle());
    EXPECT_TRUE(model.inApplications.get());
    EXPECT_EQ(model.move.get(), AppModel::Move::idle());
}

TEST(AppModel, TellsOnlyOnARealChangeOfCaseOrPayload) {
    AppModel model;
    Counter page(model.page);
    model.page.set(AppModel::Page::failed("No connection"));
    model.page.set(AppModel::Page::failed("No connection"));
    EXPECT_EQ(page.told, 1);
    // The case is the same and the text is not: the payload takes part in the comparison.
    model.page.set(AppModel::Page::failed("Something broke"));
    EXPECT_EQ(page.told, 2);

    Counter update(model.update);
    // Idle to 0.5 is the first call, 0.5 to 0.6 the second, and the repeated 0.6 adds none.
    // Dropping the fraction afterwards makes three.
    model.update.set(AppModel::Update::downloading("1.5", 0.5));
    model.update.set(AppModel::Update::downloading("1.5", 0.6));
    model.update.set(AppModel::Update::downloading("1.5", 0.6));
    EXPECT_EQ(update.told, 2);
    model.update.set(AppModel::Update::downloading("1.5", std::nullopt));
    EXPECT_EQ(update.told, 3);

    Counter shortcut(model.shortcut);
    model.shortcut.set(Shortcut::standard);
    EXPECT_EQ(shortcut.told, 0);
    // A copy that differs in its modifiers alone must still count as a new shortcut.
    Shortcut otherModifiers = Shortcut::standard;
    otherModifiers.modifiers = Shortcut::Modifiers::command;
    model.shortcut.set(otherModifiers);
    EXPECT_EQ(shortcut.told, 1);

    Counter retry(model.nextRetry);
    Date when{std::chrono::seconds{1'800'000'000}};
    model.nextRetry.set(when);
    model.nextRetry.set(when);
    model.nextRetry.set(std::nullopt);
    // The first date and the clearing are told; the repeated date is not.
    EXPECT_EQ(retry.told, 2);
}

TEST(AppModel, TellsOnlyTheObserversOfTheChangedField) {
    AppModel model;
    Counter panel(model.panelVisible);
    Counter mail(model.newMail);
    model.newMail.set(true);
    EXPECT_EQ(panel.told, 0);
    EXPECT_EQ(mail.told, 1);
}

TEST(AppModel, TheActionTableAlwaysTells) {
    AppModel model;
    Counter actions(model.actions);
    model.actions.set(AppModel::Actions{});
    model.actions.set(AppModel::Actions{});
    EXPECT_EQ(actions.told, 2);
}

TEST(AppModel, ActionsDoNothingUntilFilled) {
    AppModel model;
    const auto& actions = model.actions.get();
    // The entries can be called from the start, so callers need no check first; an unfilled
    // setShortcut answers nullopt.
    EXPECT_EQ(actions.setShortcut(Shortcut::standard), std::nullopt);
    actions.togglePanel();
    actions.openPage("/inbox/compose");
    actions.enterFullScreen("menu bar menu");
    actions.setOpenAtLogin(true);

    bool shown = false;
    AppModel::Actions filled;
    filled.showPanel = [&] { shown = true; };
    model.actions.set(filled);
    model.actions.get().showPanel();
    EXPECT_TRUE(shown);
}

TEST(AppModel, AnObserverMayEndItsOwnSubscriptionWhileTold) {
    AppModel model;
    int told = 0;
    Subscription subscription;
    subscription = model.online.observe([&] {
        ++told;
        subscription.reset();
    });
    Counter other(model.online);
    // online starts as true, so both sets are real changes. The first reaches both observers, the
    // second just the Counter, which gives 1 and 2.
    model.online.set(false);
    model.online.set(true);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(other.told, 2);
}

TEST(AppModel, ASubscriptionMayOutliveTheModel) {
    Subscription subscription;
    {
        AppModel model;
        subscription = model.unread.observe([] {});
    }
    // The field is gone by now, so ending the subscription must not reach into it.
    subscription.reset();
}

} // namespace
