// The full-screen controller with the real panel controller on fake windows, in virtual time: the trip
// in and out, refusals, watchdogs, dropped requests, the settle wait, the front, and quitting.
#include "PanelRig.h"

#include <gmock/gmock.h>

namespace pelloro {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using Mode = FullScreenFlow::Mode;

// Tests play the window manager by hand. enter() makes the window, the next turn of the queue
// sends the request, and wmEnters(), wmRefuses() or wmExits() gives the answer. Time moves only
// when a test advances the queue, so waits and watchdogs run out exactly where a test says.
class InboxFullScreenTest : public PanelRig {
public:
    void SetUp() override {
        make();
    }

    // Asks for full screen from the shown panel and lets the window manager agree.
    void goFullScreen() {
        // The order matters: the window manager can only agree after the queue's next turn has
        // asked it. Reports and calls of the way in are dropped at the end, so a test sees only
        // what it causes itself.
        show();
        fullScreen->enter("menu");
        queue.runPending();
        fullScreenWindow().wmEnters();
        reports.forget();
        clearCalls();
    }

    // Gives the oldest event of that name, as a copy. A test that expects the same name twice must
    // forget the reports in between, or it reads the first one again.
    std::optional<ReportEvent> report(const std::string& name) const {
        for (const auto& event : reports.events())
            if (event.name == name)
                return event;
        return std::nullopt;
    }
};

TEST_F(InboxFullScreenTest, ATripIntoFullScreenAndBack) {
    show();
    // Read before entering, because the panel's window is hidden and emptied by it.
    const Rect panelFrame = window().frame();
    fullScreen->enter("menu");

    // The content moves into a new window at the panel's frame, which looks like the panel for now.
    EXPECT_EQ(fullScreen->mode(), Mode::entering);
    EXPECT_FALSE(window().visible());
    EXPECT_EQ(window().held, nullptr);
    FakeFullScreenWindow& shown = fullScreenWindow();
    EXPECT_EQ(shown.held, content);
    EXPECT_EQ(shown.rect, panelFrame);
    EXPECT_TRUE(shown.panelLook);
    EXPECT_TRUE(shown.regular);
    EXPECT_EQ(shown.presented.size(), 1u);
    EXPECT_EQ(shown.fullScreenAsked, 0) << "asked on the next turn";
    EXPECT_TRUE(logLines->contains(LogLevel::info, "panel", "entering full screen (menu)"));

    // The request, and with it the look of a window in full screen.
    queue.runPending();
    EXPECT_EQ(shown.fullScreenAsked, 1);
    EXPECT_FALSE(shown.panelLook);
    EXPECT_TRUE(model.fullScreen.get());
    EXPECT_TRUE(model.fullScreenInFront.get());
    EXPECT_EQ(content->stripHeight, 2);
    EXPECT_EQ(web.topInset, 0);

    // Mail that arrives during the entry counts as seen once the window is in full screen. The
    // second that passes stays well below the watchdog's six.
    model.newMail.set(true);
    queue.advance(Seconds(1));
    shown.wmEnters();
    EXPECT_EQ(fullScreen->mode(), Mode::fullScreen);
    EXPECT_FALSE(model.newMail.get());
    const auto entered = report("full screen entered");
    ASSERT_TRUE(entered);
    EXPECT_EQ(entered->props.at("source"), ReportValue("menu"));
    EXPECT_EQ(entered->props.at("page"), ReportValue("loading"));

    // Esc leaves and brings the panel back where the window is.
    queue.advance(Seconds(90));
    // A frame unlike the panel's earlier one, so the check further down proves that the new panel
    // took the window's place and not its own old one.
    shown.rect = {200, 150, 1040, 720};
    shown.onCancel();
    EXPECT_EQ(fullScreen->mode(), Mode::leaving);
    // Leaving is only requested here; the window stays until wmExits() answers. The model and the
    // layout change back at once, without waiting for it.
    EXPECT_EQ(shown.leaveAsked, 1);
    EXPECT_FALSE(model.fullScreen.get());
    EXPECT_EQ(content->stripHeight, InboxPanel::smallestBand);
    EXPECT_EQ(web.topInset, InboxPanel::smallestBand);

    reports.forget();
    shown.wmExits();
    EXPECT_TRUE(fullScreen->settling());
    EXPECT_FALSE(shown.regular) << "out of the taskbar before the wait";
    EXPECT_EQ(windows.made.size(), 1u) << "no panel until the desktop settles";
    // With no workspace switch during the wait, 0.4 s is enough for the desktop to count as
    // settled.
    queue.advance(Seconds(0.4));
    EXPECT_FALSE(fullScreen->settling());
    EXPECT_EQ(fullScreen->mode(), Mode::floating);
    ASSERT_EQ(windows.made.size(), 2u);
    EXPECT_EQ(window().held, content);
    EXPECT_TRUE(window().visible());
    EXPECT_EQ(window().rect, (Rect{200, 150, 1040, 720}));
    // The panel is fully opaque straight away, with no fade still to finish.
    EXPECT_EQ(window().opacity, 1);
    const auto left = report("full screen left");
    ASSERT_TRUE(left);
    EXPECT_EQ(left->props.at("source"), ReportValue("esc"));
    // 90 s after the window manager agreed, and 90 / 60 = 1.5.
    EXPECT_EQ(left->props.at("minutes"), ReportValue(1.5));
    EXPECT_EQ(left->props.at("panel"), ReportValue(true));
    window().paint();
    EXPECT_FALSE(report("opened")) << "a return from full screen is no opening";
    EXPECT_TRUE(fullScreenWindows.emptyAndHidden(0));

    // For a second the panel keeps the focus it may lose while the desktop settles.
    window().userClicksElsewhere();
    queue.runPending();
    EXPECT_TRUE(window().key());
}

// With no panel on screen to take a frame from, the window starts where the panel would be placed.
TEST_F(InboxFullScreenTest, FromAHiddenPanelTheWindowTakesThePanelsPlacement) {
    fullScreen->enter("keyboard");
    EXPECT_EQ(fullScreenWindow().rect, panel->placementFrame());
}

// Esc, F11 and the window manager's own exit bring the panel back, while the two ways of closing
// leave it hidden. Each row also checks the source that is reported.
TEST_F(InboxFullScreenTest, HowTheWindowsCommandsLeave) {
    struct Row {
        const char* what;
        std::function<void(FakeFullScreenWindow&)> command;
        std::string source;
        bool panelShown;
    };
    const std::vector<Row> rows{
        {"Esc", [](FakeFullScreenWindow& w) { w.onCancel(); }, "esc", true},
        {"Ctrl+W", [](FakeFullScreenWindow& w) { w.onClose("cmd-w"); }, "cmd-w", false},
        {"the close button", [](FakeFullScreenWindow& w) { w.onClose("close button"); }, "close button",
         false},
        {"F11", [](FakeFullScreenWindow& w) { w.onToggle("keyboard"); }, "keyboard", true},
        {"the window manager's own way out", [](FakeFullScreenWindow& w) { w.wmExits(); }, "green button",
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row gets a fresh rig, so windows, reports and log lines of the row before cannot
        // count towards it.
        make();
        goFullScreen();
        FakeFullScreenWindow& shown = fullScreenWindow();
        row.command(shown);
        // In the last row the command is the exit itself, so only the other rows still need the
        // window manager's answer.
        if (shown.inFullScreen)
            shown.wmExits();
        // Longer than the settle wait can last, which is 1.5 s at most.
        queue.advance(Seconds(2));
        EXPECT_EQ(fullScreen->mode(), Mode::floating);
        EXPECT_EQ(window().held, content);
        EXPECT_EQ(window().visible(), row.panelShown);
        const auto left = report("full screen left");
        ASSERT_TRUE(left);
        EXPECT_EQ(left->props.at("source"), ReportValue(row.source));
        EXPECT_EQ(left->props.at("panel"), ReportValue(row.panelShown));
        // The web view is told once that it is hidden when no panel follows, and not at all when
        // one does.
        EXPECT_EQ(std::count(log->begin(), log->end(), "web.panelHidden"), row.panelShown ? 0 : 1);
    }
}

// A toggle during the entry must not turn it round, and one during the leave must not ask a second
// time, so the count of leave requests stays at 1.
TEST_F(InboxFullScreenTest, TheFullScreenCommandIsIgnoredWhileEnteringOrLeaving) {
    show();
    fullScreen->enter("menu");
    fullScreenWindow().onToggle("keyboard");
    EXPECT_EQ(fullScreen->mode(), Mode::entering);
    queue.runPending();
    fullScreenWindow().wmEnters();
    fullScreenWindow().onCancel();
    fullScreenWindow().onToggle("keyboard");
    EXPECT_EQ(fullScreenWindow().leaveAsked, 1);
}

TEST_F(InboxFullScreenTest, DroppedAndForwardedRequests) {
    // While the panel comes back, a request to go full screen is dropped.
    goFullScreen();
    fullScreenWindow().onCancel();
    fullScreenWindow().wmExits();
    ASSERT_TRUE(fullScreen->settling());
    fullScreen->enter("menu");
    EXPECT_EQ(fullScreenWindows.made.size(), 1u);
    panel->toggle("shortcut", {queue.now()});
    EXPECT_EQ(windows.made.size(), 1u) << "a show waits for the desktop too";
    queue.advance(Seconds(2));

    // While entering, a second request and the panel's show fall through.
    fullScreen->enter("menu");
    // Noted after the entry has presented the window, so the checks below count only what the
    // later requests add.
    const auto presents = fullScreenWindow().presented.size();
    fullScreen->enter("keyboard");
    panel->show("notification", {queue.now()}, std::nullopt);
    EXPECT_EQ(fullScreenWindow().presented.size(), presents);
    // One window for each of the two trips; the request from the keyboard made none.
    EXPECT_EQ(fullScreenWindows.made.size(), 2u);

    // In full screen they bring the window forward, reported only when it was not in front.
    queue.runPending();
    fullScreenWindow().wmEnters();
    reports.forget();
    fullScreen->enter("keyboard");
    EXPECT_EQ(fullScreenWindow().presented.size(), presents + 1);
    EXPECT_THAT(reports.names(), IsEmpty());
    // Both the workspace and the focus are taken away, then the queue runs, because the change of
    // front is noticed on the next turn. Only then does bringing the window forward count as
    // showing it.
    spaces.active = false;
    fullScreenWindow().focus(false);
    queue.runPending();
    panel->toggle("shortcut", {queue.now(), 31});
    // The event time given to toggle() reaches the window unchanged; 31 is there just to be
    // recognised.
    EXPECT_EQ(fullScreenWindow().presented.back().eventTime, 31u);
    EXPECT_THAT(reports.names(), ElementsAre("full screen shown"));
    EXPECT_EQ(reports.events()[0].props.at("source"), ReportValue("shortcut"));
}

// --- Refusals ------------------------------------------------------------------------------------------

TEST_F(InboxFullScreenTest, ARefusalIsTriedOnceMoreInANewWindowThenGivenUp) {
    show();
    fullScreen->enter("panel button");
    queue.runPending();
    FakeFullScreenWindow& first = fullScreenWindow();
    // Moved away from the panel's frame, so that the check on the second window shows the retry
    // opening where the refused one stood.
    first.rect = {10, 20, 800, 600};
    first.wmRefuses();
    auto refused = report("full screen didn't open");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->props.at("source"), ReportValue("panel button"));
    EXPECT_EQ(refused->props.at("attempt"), ReportValue(1));
    EXPECT_EQ(refused->props.at("retry"), ReportValue(true));
    EXPECT_EQ(refused->props.at("onActiveSpace"), ReportValue(true));
    EXPECT_EQ(refused->props.at("spaceChanging"), ReportValue(false));
    EXPECT_TRUE(logLines->contains(LogLevel::info, "panel", "full screen refused (try 1, trying again)"));
    EXPECT_EQ(fullScreenWindows.made.size(), 1u) << "the retry waits for the desktop to settle";

    // The retry goes through the same 0.4 s settle wait as the return to the panel.
    queue.advance(Seconds(0.4));
    ASSERT_EQ(fullScreenWindows.made.size(), 2u);
    FakeFullScreenWindow& second = fullScreenWindow();
    // The content came out of the refused window and went on into the new one.
    EXPECT_TRUE(fullScreenWindows.emptyAndHidden(0));
    EXPECT_EQ(second.held, content);
    EXPECT_EQ(second.rect, (Rect{10, 20, 800, 600}));
    EXPECT_EQ(fullScreen->flow().attempt, 2);
    queue.runPending();
    EXPECT_EQ(second.fullScreenAsked, 1);

    // Without this, report() would find the first refusal again.
    reports.forget();
    second.wmRefuses();
    refused = report("full screen didn't open");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->props.at("attempt"), ReportValue(2));
    EXPECT_EQ(refused->props.at("retry"), ReportValue(false));
    // After the second refusal the flow is floating at once, but the panel itself comes back only
    // after another settle wait.
    EXPECT_EQ(fullScreen->mode(), Mode::floating);
    queue.advance(Seconds(0.4));
    EXPECT_EQ(window().held, content);
    EXPECT_TRUE(window().visible());
}

TEST_F(InboxFullScreenTest, ARefusalRightAfterAWorkspaceSwitchWaitsForItToSettle) {
    show();
    fullScreen->enter("menu");
    queue.runPending();
    spaces.switchSpace();
    queue.advance(Seconds(1));
    spaces.switchSpace();
    queue.advance(Seconds(0.2));
    // The refusal comes 0.2 s after the latest switch, which is recent enough to be reported as a
    // workspace still changing.
    fullScreenWindow().wmRefuses();
    EXPECT_EQ(report("full screen didn't open")->props.at("spaceChanging"), ReportValue(true));
    // Switches keep coming: the wait goes on until 0.3 s are quiet, or 1.5 s at most.
    for (int i = 0; i < 8; ++i) {
        queue.advance(Seconds(0.15));
        spaces.switchSpace();
    }
    // The eight switches take 8 * 0.15 = 1.2 s, so neither the quiet period nor the limit has been
    // reached. The 0.35 s that follow bring the wait to 1.55 s, past both.
    EXPECT_EQ(fullScreenWindows.made.size(), 1u);
    queue.advance(Seconds(0.35));
    EXPECT_EQ(fullScreenWindows.made.size(), 2u);
}

// The window manager may refuse and then enter all the same. The content is still in the first
// window then, so a second one would take it out of a window that works.
TEST_F(InboxFullScreenTest, ALateEnterOfARefusedWindowMakesTheRetryStandDown) {
    show();
    fullScreen->enter("menu");
    queue.runPending();
    fullScreenWindow().wmRefuses();
    fullScreenWindow().wmEnters();
    EXPECT_EQ(fullScreen->mode(), Mode::fullScreen);
    queue.advance(Seconds(2));
    EXPECT_EQ(fullScreenWindows.made.size(), 1u);
    EXPECT_EQ(fullScreenWindow().held, content);
}

// --- Watchdogs ---------------------------------------------------------------------------------------

TEST_F(InboxFullScreenTest, WatchdogCases) {
    struct Row {
        const char* what;
        std::function<void(InboxFullScreenTest&)> stall;
        // Total time until the flow gives up, in periods of six seconds. Twelve means one report
        // with gaveUp false at 6 s and one with true at 12 s.
        Seconds stuckFor;
        std::vector<bool> gaveUp; // the "gaveUp" of each "full screen stuck"
        std::string mode;
    };
    // An entry has begun if the window says it is in full screen, even though its callback never
    // came. The second row sets just that flag, and the watchdog then allows one more period.
    const std::vector<Row> rows{
        {"an entry that never began is given up at once",
         [](InboxFullScreenTest&) {},
         Seconds(6),
         {true},
         "entering"},
        {"an entry that began gets a second period",
         [](InboxFullScreenTest& t) { t.fullScreenWindow().inFullScreen = true; },
         Seconds(12),
         {false, true},
         "entering"},
        {"a leave that never ends gets a second period",
         [](InboxFullScreenTest& t) {
             // Agrees to the entry, asks to leave and then never answers. The virtual clock stands
             // still meanwhile, so the twelve seconds count from the request to leave.
             t.fullScreenWindow().wmEnters();
             t.fullScreenWindow().onCancel();
         },
         Seconds(12),
         {false, true},
         "leaving"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        make();
        show();
        fullScreen->enter("menu");
        queue.runPending();
        row.stall(*this);
        reports.forget();
        // Stops a hundredth of a second short to show that the flow has not given up early; the
        // last hundredth then reaches the limit.
        queue.advance(row.stuckFor - Seconds(0.01));
        EXPECT_NE(fullScreen->mode(), Mode::floating);
        queue.advance(Seconds(0.01));
        std::vector<bool> gaveUp;
        for (const auto& event : reports.events()) {
            // No other report is expected in this stretch, and the properties read below belong to
            // this event alone.
            ASSERT_EQ(event.name, "full screen stuck");
            EXPECT_EQ(event.props.at("mode"), ReportValue(row.mode));
            gaveUp.push_back(*event.props.at("gaveUp").boolean());
        }
        EXPECT_EQ(gaveUp, row.gaveUp);
        // Given up: the content is back in a new panel, whatever the old window does later.
        EXPECT_EQ(fullScreen->mode(), Mode::floating);
        EXPECT_FALSE(model.fullScreen.get());
        queue.advance(Seconds(0.4));
        EXPECT_EQ(window().held, content);
        EXPECT_TRUE(window().visible());
    }
}

// The give-up regression: a late "did enter" of the abandoned window used to take the flow back to
// full screen with no window, and the panel could never be shown again.
TEST_F(InboxFullScreenTest, ALateEnterAfterTheGiveUpIsIgnored) {
    show();
    fullScreen->enter("menu");
    queue.runPending();
    FakeFullScreenWindow& abandoned = fullScreenWindow();
    queue.advance(Seconds(6));
    ASSERT_EQ(fullScreen->mode(), Mode::floating);

    // Calls the callback by hand, as a late answer would. It may have been cleared when the window
    // was abandoned, and the test accepts either, so long as the flow stays floating.
    abandoned.inFullScreen = true;
    if (abandoned.onDidEnter)
        abandoned.onDidEnter();
    EXPECT_EQ(fullScreen->mode(), Mode::floating);
    EXPECT_FALSE(report("full screen entered"));
    queue.advance(Seconds(1));
    EXPECT_EQ(window().held, content);

    // Hiding and showing again proves that the panel still works after the late answer. The fade
    // has to finish first for the panel to be fully hidden.
    panel->hide("esc");
    window().finishFade();
    panel->toggle("shortcut", {queue.now()});
    EXPECT_TRUE(window().visible());
    EXPECT_TRUE(model.panelVisible.get());
}

// Thirty seconds are five watchdog periods, first after the answered entry and then after the
// answered leave. Leaving makes reports of its own, so the second check rules out just the stuck
// one.
TEST_F(InboxFullScreenTest, TheWatchdogIsCalledOffByTheAnswer) {
    goFullScreen();
    queue.advance(Seconds(30));
    EXPECT_THAT(reports.names(), IsEmpty());
    fullScreenWindow().onCancel();
    fullScreenWindow().wmExits();
    queue.advance(Seconds(30));
    EXPECT_THAT(reports.names(), Not(Contains("full screen stuck")));
}

// --- Pure rules --------------------------------------------------------------------------------------

TEST(InboxFullScreenRules, SettleWaitTiming) {
    struct Row {
        double now;
        std::optional<double> lastSpaceChange;
        std::optional<double> next; // none: settled
    };
    // The wait began at 10.
    const std::vector<Row> rows{
        {10, std::nullopt, 10.4},    {10.39, std::nullopt, 10.4}, {10.4, std::nullopt, std::nullopt},
        {10.4, 10.2, 10.45},         {10.5, 10.2, std::nullopt},  {10.4, 9.0, std::nullopt},
        {11.0, 10.9, 11.05},         {11.49, 11.4, 11.54},        {11.5, 11.45, std::nullopt},
        {12.0, 11.99, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.now);
        const auto change =
            row.lastSpaceChange ? std::optional<Seconds>(Seconds(*row.lastSpaceChange)) : std::nullopt;
        const auto next = InboxFullScreen::settleAgainAt(Seconds(10), Seconds(row.now), change);
        // Stops on a mismatch, because the row's value is read below and may be empty.
        ASSERT_EQ(next.has_value(), row.next.has_value());
        if (next) {
            // The times are sums of doubles, so an exact comparison could fail on rounding.
            EXPECT_NEAR(next->count(), *row.next, 1e-9);
        }
    }
}

// Minutes are rounded to one decimal: 100 s is 1.67 and gives 1.7, 3 s is 0.05 and gives 0.1, and
// 2.9 s gives 0. No entry time gives 0, but an entry at time 0 is a real one, so 3600 s from there
// are 60 minutes.
TEST(InboxFullScreenRules, MinutesIn) {
    struct Row {
        std::optional<double> enteredAt;
        double now;
        double minutes;
    };
    for (const auto& row : std::vector<Row>{{std::nullopt, 500, 0},
                                            {100, 190, 1.5},
                                            {100, 200, 1.7},
                                            {100, 103, 0.1},
                                            {100, 102.9, 0},
                                            {100, 102.9999, 0},
                                            {0, 3600, 60}}) {
        const auto entered = row.enteredAt ? std::optional<Seconds>(Seconds(*row.enteredAt)) : std::nullopt;
        EXPECT_DOUBLE_EQ(InboxFullScreen::minutesIn(entered, Seconds(row.now)), row.minutes) << row.now;
    }
}

// --- The front -----------------------------------------------------------------------------------------

TEST_F(InboxFullScreenTest, FollowsWhetherItIsInFront) {
    goFullScreen();
    ASSERT_TRUE(model.fullScreenInFront.get());
    // Changes both the workspace and the focus, then leaves the model to follow on the next turn
    // of the queue. Going behind tells the web view that it is hidden, just as hiding the panel
    // does.
    spaces.active = false;
    fullScreenWindow().focus(false);
    EXPECT_TRUE(model.fullScreenInFront.get()) << "on the next turn, once the focus landed";
    queue.runPending();
    EXPECT_FALSE(model.fullScreenInFront.get());
    EXPECT_THAT(calls(), ElementsAre("web.panelHidden"));

    clearCalls();
    model.newMail.set(true);
    // With the page offline, coming back to the front also reloads it; the new mail mark is
    // cleared in the same step.
    model.page.set(AppModel::Page::offline());
    spaces.active = true;
    fullScreenWindow().focus(true);
    queue.runPending();
    EXPECT_TRUE(model.fullScreenInFront.get());
    EXPECT_FALSE(model.newMail.get());
    EXPECT_THAT(calls(), ElementsAre("web.reload"));

    // Another workspace in front.
    clearCalls();
    fullScreenWindow().onActive = false;
    // A workspace switch takes effect at once, with no turn of the queue, unlike a change of
    // focus.
    spaces.switchSpace();
    EXPECT_FALSE(model.fullScreenInFront.get());
    EXPECT_THAT(calls(), ElementsAre("web.panelHidden"));
}

TEST_F(InboxFullScreenTest, QuittingReportsTheTimeInFullScreenUnlessFloating) {
    fullScreen->quitting();
    EXPECT_THAT(reports.names(), IsEmpty());

    show();
    reports.forget();
    // Quitting during the entry reports 0 minutes, as the window has not reached full screen yet.
    // There is no "panel" property, unlike on a normal leave.
    fullScreen->enter("menu");
    fullScreen->quitting();
    ASSERT_THAT(reports.names(), ElementsAre("full screen left"));
    EXPECT_EQ(reports.events()[0].props.at("minutes"), ReportValue(0));
    EXPECT_EQ(reports.events()[0].props.count("panel"), 0u);

    // Reporting the quit does not end the trip, so the same entry can still be agreed to here. 600
    // s later the report says 600 / 60 = 10 minutes.
    queue.runPending();
    fullScreenWindow().wmEnters();
    queue.advance(Seconds(600));
    reports.forget();
    fullScreen->quitting();
    EXPECT_EQ(reports.events()[0].props.at("source"), ReportValue("quit"));
    EXPECT_EQ(reports.events()[0].props.at("minutes"), ReportValue(10));
}

} // namespace
} // namespace pelloro
