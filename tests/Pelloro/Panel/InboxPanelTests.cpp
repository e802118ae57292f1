// The panel controller on fake windows with virtual time: toggling, showing, the on-screen check, the
// click-away rule, hiding, the saved placement and lending the content to full screen.
#include "PanelRig.h"
#include "Pelloro/Theme/PanelStyle.h"
#include "PelloroCore/PanelPlacement.h"

#include <gmock/gmock.h>

namespace pelloro {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The table tests hand *this to lambdas that take an InboxPanelTest&. Code in a TEST_F body may
// not reach protected members through a base reference, so report() and the rig's members have to
// stay public.
class InboxPanelTest : public PanelRig {
public:
    void SetUp() override { make(); }

    // Returns a copy of the first event with that name, or nullopt if there is none. A test that
    // wants to know about a later event has to call reports.forget() first, or the earlier one
    // answers.
    std::optional<ReportEvent> report(const std::string& name) const {
        for (const auto& event : reports.events())
            if (event.name == name)
                return event;
        return std::nullopt;
    }
};

// --- Toggle ----------------------------------------------------------------------------------------

TEST_F(InboxPanelTest, ToggleTable) {
    // `shown` means one more present that carries the press's own time stamp, `nothing` means no
    // present and an unchanged visible flag, and `forwarded` means the present goes to the
    // full-screen window instead.
    enum class Outcome { shown, hidden, nothing, forwarded };
    struct Row {
        const char* what;
        std::function<void(InboxPanelTest&)> before;
        Outcome outcome;
    };
    const std::vector<Row> rows{
        {"a hidden panel shows", [](InboxPanelTest&) {}, Outcome::shown},
        {"a visible key panel hides", [](InboxPanelTest& t) { t.show(); }, Outcome::hidden},
        {"a visible panel that lost the focus (pinned) comes back",
         [](InboxPanelTest& t) {
             // Pinning stops the loss of focus from hiding the panel, so the toggle meets a window
             // that is visible but not key. It has to bring that window forward, since hiding is
             // for a panel that is both.
             t.settings.set("panel.keepOpen", true);
             t.show();
             t.window().userClicksElsewhere();
             t.queue.runPending();
         },
         Outcome::shown},
        {"a press right after a click-away is the same click",
         [](InboxPanelTest& t) {
             t.show();
             t.window().userClicksElsewhere();
             t.queue.runPending();
             t.window().finishFade();
             // Just under the limit of 0.35 s: the click that took the focus has already hidden
             // the panel, and the press that belongs to it must not open it again.
             t.queue.advance(Seconds(0.34));
         },
         Outcome::nothing},
        {"a press 0.35 s after a click-away shows",
         [](InboxPanelTest& t) {
             t.show();
             t.window().userClicksElsewhere();
             t.queue.runPending();
             t.window().finishFade();
             // A hair over, for the clock's rounding.
             t.queue.advance(Seconds(0.3501));
         },
         Outcome::shown},
        {"while full screen is up the full-screen window comes forward",
         [](InboxPanelTest& t) {
             t.fullScreen->enter("menu");
             t.queue.runPending();
             // Without this the flow still counts as entering, which is the state the next row
             // tests with the opposite result.
             t.fullScreenWindow().wmEnters();
         },
         Outcome::forwarded},
        {"while full screen is entering the request is dropped",
         [](InboxPanelTest& t) { t.fullScreen->enter("menu"); }, Outcome::nothing},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The pinned row sets this key. Left in place, it would keep the panel open in the
        // click-away rows that follow, and they would no longer reach the state they describe.
        settings.remove("panel.keepOpen");
        make();
        row.before(*this);
        // Counted after before(), because several rows have already presented the panel once and
        // the toggle's own present is the one under test.
        const auto presentsBefore = window().presented.size();
        // Rows that never enter full screen have no such window to ask, so their count starts from
        // 0.
        const auto fullScreenPresents =
            fullScreenWindows.made.empty() ? 0 : fullScreenWindow().presented.size();
        const bool visibleBefore = model.panelVisible.get();
        // The event time 9 is an arbitrary mark. Finding it again on the presented window proves
        // that this press's stamp was passed on, whichever window came forward.
        panel->toggle("shortcut", {queue.now(), 9});
        switch (row.outcome) {
        case Outcome::shown:
            EXPECT_EQ(window().presented.size(), presentsBefore + 1);
            EXPECT_EQ(window().presented.back(), (UserTime{queue.now(), 9}));
            EXPECT_TRUE(model.panelVisible.get());
            break;
        case Outcome::hidden:
            // The flag drops as soon as hiding starts, while the window itself goes when the fade
            // ends. That is why the two checks stand on either side of finishFade().
            EXPECT_FALSE(model.panelVisible.get());
            window().finishFade();
            EXPECT_FALSE(window().visible());
            break;
        case Outcome::nothing:
            EXPECT_EQ(window().presented.size(), presentsBefore);
            EXPECT_EQ(model.panelVisible.get(), visibleBefore);
            if (!fullScreenWindows.made.empty()) {
                EXPECT_EQ(fullScreenWindow().presented.size(), fullScreenPresents);
            }
            break;
        case Outcome::forwarded:
            EXPECT_EQ(window().presented.size(), presentsBefore);
            EXPECT_EQ(fullScreenWindow().presented.size(), fullScreenPresents + 1);
            EXPECT_EQ(fullScreenWindow().presented.back().eventTime, 9u);
            break;
        }
    }
}

// No time passes between the two presses, so both fall within 0.35 s of the click-away. The first
// is swallowed and uses up the mark, and the second shows the panel. If the mark stayed, a quick
// second press would be lost as well.
TEST_F(InboxPanelTest, ASwallowedPressClearsTheClickAwayMark) {
    show();
    window().userClicksElsewhere();
    queue.runPending();
    window().finishFade();
    panel->toggle("menu bar", {queue.now()});
    EXPECT_FALSE(window().visible());
    panel->toggle("menu bar", {queue.now()});
    EXPECT_TRUE(window().visible());
}

// --- Show ------------------------------------------------------------------------------------------

TEST_F(InboxPanelTest, AHiddenPanelFadesInAtItsPlacementAndReportsOpenedAtItsFirstFrame) {
    // Set beforehand so that the show can be seen to clear it.
    model.newMail.set(true);
    // With nullopt for the frame the panel takes placementFrame() and fades in. A given frame
    // takes the other path, without a fade or an "opened" report.
    panel->show("notification", {queue.now(), 5}, std::nullopt);

    EXPECT_EQ(window().framesSet.back(), panel->placementFrame());
    // The fade has been started but not run, so the window is still at its starting opacity. A
    // fade-in that did not begin at 0 would flash the panel at full strength first.
    EXPECT_EQ(window().opacity, 0);
    ASSERT_TRUE(window().fading);
    EXPECT_EQ(window().fading->alpha, 1);
    EXPECT_EQ(window().fading->duration, InboxPanel::fadeIn);
    // Two functions can't be compared directly, so the midpoint stands for the whole curve.
    EXPECT_DOUBLE_EQ(window().fading->curve(0.5), PanelStyle::showTiming(0.5));
    EXPECT_EQ(window().presented, (std::vector<UserTime>{{queue.now(), 5}}));
    EXPECT_TRUE(model.panelVisible.get());
    EXPECT_FALSE(model.newMail.get());
    EXPECT_FALSE(report("opened")) << "not before the first frame is painted";
    EXPECT_FALSE(settings.get<bool>("firstRunDone")) << "the settings file is written after the frame";

    // The clock moves between the show and the first paint, and that gap is what gets reported:
    // 0.042 s becomes 42 ms in both the event and the log line.
    queue.advance(Seconds(0.042));
    window().paint();
    EXPECT_EQ(settings.get<bool>("firstRunDone"), true);
    const auto opened = report("opened");
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->props.at("source"), ReportValue("notification"));
    EXPECT_EQ(opened->props.at("ms"), ReportValue(42));
    EXPECT_EQ(opened->props.at("page"), ReportValue("loading"));
    EXPECT_TRUE(logLines->contains(LogLevel::info, "panel", "shown (notification) in 42 ms"));
}

// The first show would otherwise make the window's content and lay the page out after the key press.
TEST_F(InboxPanelTest, TheHiddenPanelIsPreparedAtItsPlacementOnceWhenThePageFirstComesIn) {
    struct Case {
        std::string name;
        AppModel::Page page;
        bool shownBefore;
        // Whether the window should be prepared ahead of time. A panel that was shown before the
        // page came in has already done that work, so it expects no preparation.
        bool prepared;
    };
    const Case cases[] = {
        {"loaded", AppModel::Page::ready(), false, true},
        {"failed", AppModel::Page::failed("no connection"), false, true},
        {"offline", AppModel::Page::offline(), false, true},
        {"shown first", AppModel::Page::ready(), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        if (c.shownBefore)
            panel->show("shortcut", {queue.now()}, std::nullopt);
        // Setting the page only queues the preparation. The check before runPending() proves that
        // the load's own turn isn't made longer by it.
        model.page.set(c.page);
        EXPECT_THAT(window().prepared, IsEmpty()) << "not in the load's own turn";
        queue.runPending();
        // Comparing the whole list checks the frame and the count together. Preparing at any other
        // frame would mean laying out again at the first show.
        EXPECT_EQ(window().prepared,
                  c.prepared ? std::vector<Rect>{panel->placementFrame()} : std::vector<Rect>{});

        // Once only: later loads find it ready.
        model.page.set(AppModel::Page::loading());
        model.page.set(AppModel::Page::ready());
        queue.runPending();
        EXPECT_EQ(window().prepared.size(), c.prepared ? 1u : 0u);
    }
}

// The first show is hidden before it is painted, so its pending report has to be dropped.
// Otherwise the late paint would be credited to "shortcut" as well, with a time that includes the
// five seconds in between.
TEST_F(InboxPanelTest, AFramePaintedAfterALaterShowIsReportedForThatShowOnly) {
    panel->toggle("shortcut", {queue.now()});
    panel->hide("esc");
    window().finishFade();
    queue.advance(Seconds(5));
    panel->toggle("menu bar", {queue.now()});
    // 0.0625 is a sixteenth, exact in binary, so 62.5 ms becomes 62 by cutting and not through an
    // inexact clock value.
    queue.advance(Seconds(0.0625));
    window().paint();
    ASSERT_THAT(reports.names(), ElementsAre("opened"));
    EXPECT_EQ(reports.events()[0].props.at("source"), ReportValue("menu bar"));
    EXPECT_EQ(reports.events()[0].props.at("ms"), ReportValue(62)) << "whole milliseconds, cut";
    EXPECT_FALSE(logLines->contains(LogLevel::info, "panel", "shown (shortcut)"));
}

TEST_F(InboxPanelTest, AShowAtAGivenFrameComesAtOnceAndKeepsTheFocusForASecond) {
    const Rect frame{300, 200, 900, 600};
    panel->show("full screen", {queue.now()}, frame);
    EXPECT_EQ(window().frame(), frame);
    // There is no fade on this path, so the window has to be fully opaque from the start.
    EXPECT_EQ(window().opacity, 1);
    EXPECT_FALSE(window().fading);
    window().paint();
    EXPECT_FALSE(report("opened"));

    // Losing the focus within the second takes it back instead of hiding.
    queue.advance(Seconds(0.9));
    // 0.9 s lies inside the one-second hold. ClickAwayMatrix covers the other side, where a loss
    // at exactly 1 s hides the panel.
    window().userClicksElsewhere();
    queue.runPending();
    EXPECT_TRUE(window().key());
    EXPECT_TRUE(model.panelVisible.get());
}

TEST_F(InboxPanelTest, ShowingAVisiblePanelNeitherMovesNorFadesItAndReportsNothing) {
    show();
    // Drops what the first show reported, so that the later check for "opened" speaks of the
    // second show alone.
    reports.forget();
    window().userMoves({10, 10, 800, 600});
    const auto framesBefore = window().framesSet.size();
    const auto fadesBefore = window().fades.size();
    panel->show("menu", {queue.now()}, std::nullopt);
    window().paint();
    EXPECT_EQ(window().framesSet.size(), framesBefore);
    EXPECT_EQ(window().fades.size(), fadesBefore);
    // One present from show() and one from the menu. A visible panel is still brought forward,
    // even though it is neither moved nor faded.
    EXPECT_EQ(window().presented.size(), 2u);
    EXPECT_FALSE(report("opened"));
    EXPECT_TRUE(logLines->contains(LogLevel::info, "panel", "shown (menu) in 0 ms"));
}

TEST_F(InboxPanelTest, APageThatCannotShowTheInboxIsReloadedWhenTheHiddenPanelShows) {
    struct Row {
        AppModel::Page page;
        bool reloads;
    };
    for (const auto& row : std::vector<Row>{{AppModel::Page::loading(), false},
                                            {AppModel::Page::ready(), false},
                                            {AppModel::Page::offline(), true},
                                            {AppModel::Page::failed("Server error"), true}}) {
        SCOPED_TRACE(std::string(row.page.message) + std::to_string(int(row.page.state)));
        // Set before make(), so the new controller finds the page already in this state. A reload
        // then comes from showing the panel and not from the page changing under it.
        model.page.set(row.page);
        make();
        show();
        // The exact count also catches a double reload.
        EXPECT_EQ(std::count(log->begin(), log->end(), "web.reload"), row.reloads ? 1 : 0);
        // Shown again while visible: no reload.
        panel->show("menu", {queue.now()}, std::nullopt);
        EXPECT_EQ(std::count(log->begin(), log->end(), "web.reload"), row.reloads ? 1 : 0);
    }
}

// --- The on-screen check -----------------------------------------------------------------------------

TEST_F(InboxPanelTest, OnScreenCheckSequence) {
    // `seen` is what the window answers at each check in turn, `presents` includes the first show,
    // and `attempt` is the number of extra tries made by the time of the report.
    struct Row {
        const char* what;
        std::vector<bool> seen; // at each check
        std::vector<std::string> reported;
        std::size_t presents;
        std::int64_t attempt;
    };
    const std::vector<Row> rows{
        {"on screen at once", {true}, {}, 1, 0},
        {"in front after one more try", {false, true}, {"panel was off screen"}, 2, 1},
        {"in front after two more tries", {false, false, true}, {"panel was off screen"}, 3, 2},
        {"never", {false, false, false}, {"panel not on screen"}, 3, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        make();
        panel->toggle("shortcut", {queue.now()});
        for (bool seen : row.seen) {
            window().seen = seen;
            // Each step has to bring one check, with its answer set beforehand. For {false, false,
            // false} the first two failures each present the window again, making 3 presents. The
            // third gives up and reports attempt 2.
            queue.advance(Seconds(0.35));
        }
        // Long enough for more checks to run if they did not stop after success or after the last
        // try.
        queue.advance(Seconds(5));
        // Nothing is painted in this test, so no "opened" event joins the list and it can be
        // compared whole.
        EXPECT_EQ(reports.names(), row.reported);
        EXPECT_EQ(window().presented.size(), row.presents);
        if (!row.reported.empty()) {
            const auto event = reports.events().back();
            EXPECT_EQ(event.props.at("attempt"), ReportValue(row.attempt));
            EXPECT_EQ(event.props.at("source"), ReportValue("shortcut"));
            EXPECT_EQ(event.props.at("key"), ReportValue(true));
            EXPECT_EQ(event.props.at("active"), ReportValue(true));
            EXPECT_EQ(event.props.at("onActiveSpace"), ReportValue(true));
        }
        // The error line goes with a renewed present, so it is expected exactly when there was
        // more than one.
        EXPECT_EQ(logLines->contains(LogLevel::error, "panel",
                                     "shown but not on screen (shortcut): ordering it in front again"),
                  row.presents > 1);
    }
}

TEST_F(InboxPanelTest, TheCheckDoesNothingOnceThePanelIsHidden) {
    panel->toggle("shortcut", {queue.now()});
    // A check that still ran would find the window missing, present it again and so bring back a
    // panel the user has just closed.
    window().seen = false;
    panel->hide("esc");
    queue.advance(Seconds(2));
    EXPECT_THAT(reports.names(), IsEmpty());
    EXPECT_EQ(window().presented.size(), 1u);
}

// --- Click-away ------------------------------------------------------------------------------------

TEST_F(InboxPanelTest, ClickAwayMatrix) {
    struct Row {
        const char* what;
        std::function<void(InboxPanelTest&)> before;
        bool hides;
    };
    const std::vector<Row> rows{
        {"a click in another program hides it", [](InboxPanelTest&) {}, true},
        {"pinned", [](InboxPanelTest& t) { t.settings.set("panel.keepOpen", true); }, false},
        {"a dialog of the panel's is open", [](InboxPanelTest& t) { t.window().sheet = true; }, false},
        {"the focus went to the panel's own menu", [](InboxPanelTest& t) { t.window().childFocused = true; },
         false},
        {"the focus came back by the next turn",
         [](InboxPanelTest& t) {
             // The old handler is copied into `resign` before the new one replaces it, so the
             // controller still hears of the loss. The focus returns right after, ahead of the
             // queued decision, which therefore has to look at the focus again when it runs.
             t.window().onResignKey = [&t, resign = t.window().onResignKey] {
                 resign();
                 t.window().focused = true;
             };
         },
         false},
        {"within a second of a show at a given frame",
         [](InboxPanelTest& t) {
             // The panel is already visible here, so this also proves that a show at a given frame
             // starts the one-second hold without a hidden panel to open.
             t.panel->show("full screen", {t.queue.now()}, Rect{0, 0, 800, 600});
         },
         false},
        {"a second after a show at a given frame",
         [](InboxPanelTest& t) {
             t.panel->show("full screen", {t.queue.now()}, Rect{0, 0, 800, 600});
             // The limit itself is outside the hold: at exactly one second a loss of focus hides
             // the panel again.
             t.queue.advance(Seconds(1));
         },
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        settings.remove("panel.keepOpen");
        make();
        show();
        row.before(*this);
        window().userClicksElsewhere();
        queue.runPending();
        EXPECT_EQ(!model.panelVisible.get(), row.hides);
        EXPECT_EQ(logLines->contains(LogLevel::info, "panel", "hidden (click away)"), row.hides);
        // A "hidden (click away)" line left from this row would make the next one fail if it
        // expects none.
        logLines->clear();
    }
}

TEST_F(InboxPanelTest, LosingTheFocusWhileFullScreenIsUpHidesNothing) {
    show();
    fullScreen->enter("menu");
    // After this turn the content has already moved to the full-screen window. It doesn't wait for
    // wmEnters().
    queue.runPending();
    // The old panel is out of the picture; the content is in the full-screen window.
    EXPECT_FALSE(model.panelVisible.get());
    EXPECT_EQ(fullScreenWindow().held, content);
}

// --- Hiding ----------------------------------------------------------------------------------------

TEST_F(InboxPanelTest, HidingFadesOutThenOrdersOutAndTellsThePage) {
    show();
    // Leaves just the calls made by hide(), since ElementsAre allows no others.
    clearCalls();
    panel->hide("esc");
    EXPECT_FALSE(model.panelVisible.get());
    // The page is told at once, before the fade has finished.
    EXPECT_THAT(calls(), ElementsAre("web.panelHidden"));
    ASSERT_TRUE(window().fading);
    EXPECT_EQ(window().fading->alpha, 0);
    EXPECT_EQ(window().fading->duration, InboxPanel::fadeOut);
    EXPECT_DOUBLE_EQ(window().fading->curve(0.5), PanelStyle::hideTiming(0.5));
    EXPECT_TRUE(logLines->contains(LogLevel::info, "panel", "hidden (esc)"));
    EXPECT_TRUE(window().visible()) << "still fading";
    window().finishFade();
    EXPECT_FALSE(window().visible());
    EXPECT_EQ(window().opacity, 1) << "ready for the next show";

    // Hiding a hidden panel does nothing.
    logLines->clear();
    clearCalls();
    panel->hide("esc");
    EXPECT_THAT(calls(), IsEmpty());
    EXPECT_FALSE(logLines->contains(LogLevel::info, "panel", "hidden"));
}

// The fade-out regression: a show during the fade used to leave the panel key at opacity 0.
TEST_F(InboxPanelTest, AShowDuringTheFadeOutKeepsThePanelOpaqueVisibleAndKey) {
    show();
    panel->hide("esc");
    ASSERT_TRUE(window().fading);
    reports.forget();
    // The visible flag is already false, so the toggle counts as a show although the window is
    // still on screen. It must cancel the fade and restore full opacity instead of starting a new
    // fade-in.
    panel->toggle("shortcut", {queue.now()});
    EXPECT_FALSE(window().fading) << "the fade-out is called off";
    // Even if the fade's end arrives now, it must not order the window out.
    window().finishFade();
    window().paint();
    EXPECT_TRUE(window().visible());
    EXPECT_TRUE(window().key());
    EXPECT_EQ(window().opacity, 1);
    EXPECT_TRUE(model.panelVisible.get());
    EXPECT_FALSE(report("opened")) << "it never left";
}

// --- Placement -------------------------------------------------------------------------------------

TEST_F(InboxPanelTest, MovesAreSavedOnceTheySettleOnlyWhileShown) {
    show();
    const Rect moved{100, 120, 900, 640};
    window().userMoves({90, 100, 900, 640});
    queue.advance(Seconds(0.3));
    // The second move restarts the wait. At 0.6 s only 0.3 s have passed since it, so nothing is
    // saved; at 0.8 s, half a second after it, the last frame is written once and the earlier one
    // never.
    window().userMoves(moved);
    queue.advance(Seconds(0.3));
    EXPECT_EQ(settings.get<std::string>("panelPlacement"), std::nullopt) << "still moving";
    const int writes = settings.writes();
    queue.advance(Seconds(0.2));
    EXPECT_EQ(settings.writes(), writes + 1);
    // The frame is stored together with the visible area of its screen, which is what lets it be
    // carried over to another screen later.
    EXPECT_EQ(PanelPlacement::decode(*settings.get<std::string>("panelPlacement")),
              (PanelPlacement{moved, screens.areas[0].visible}));

    // Moves of the hidden panel are not saved.
    panel->hide("esc");
    window().finishFade();
    // The count staying the same shows that neither this move nor the hiding before it writes
    // anything.
    window().userMoves({5, 5, 900, 640});
    queue.advance(Seconds(1));
    EXPECT_EQ(settings.writes(), writes + 1);
}

// A compositor that places windows itself reads back a made-up place (the top left corner); kept, it
// would bring the panel back there, in a later X11 session too.
TEST_F(InboxPanelTest, APlaceTheWindowSystemNeverReportedIsNotSaved) {
    show();
    window().knowsPlace = false;
    window().userMoves({0, 155, 1040, 720});
    queue.advance(Seconds(1));
    // Putting back a visible panel normally saves the first frame, so that path needs the same
    // check as a move by the user.
    panel->putBack();
    queue.advance(Seconds(1));
    EXPECT_EQ(settings.get<std::string>("panelPlacement"), std::nullopt);
}

// The show sets the window's frame itself. If that counted as a move, the default place would be
// stored as if the user had chosen it. Two seconds is well past the wait that real moves need.
TEST_F(InboxPanelTest, TheShowsOwnFrameIsNotSaved) {
    show();
    queue.advance(Seconds(2));
    EXPECT_EQ(settings.get<std::string>("panelPlacement"), std::nullopt);
}

TEST_F(InboxPanelTest, ThePlacementComesFromTheScreenUnderThePointer) {
    const ScreenArea left{.frame = {0, 0, 1440, 900}, .visible = {0, 0, 1440, 875}, .primary = true};
    const ScreenArea right{.frame = {1440, 0, 2560, 1440}, .visible = {1440, 0, 2560, 1415}};
    screens.areas = {left, right};
    struct Row {
        const char* what;
        std::optional<Point> pointer;
        std::optional<std::string> stored;
        Rect expected;
    };
    // The two sizes have to match the ones the panel passes itself, or the expected frames no
    // longer agree with placementFrame().
    const Rect onLeft = PanelPlacement::firstFrame(left.visible, {1040, 720}, {420, 480});
    const Rect onRight = PanelPlacement::firstFrame(right.visible, {1040, 720}, {420, 480});
    const Rect saved{100, 100, 800, 600};
    const std::vector<Row> rows{
        {"nothing saved, pointer on the right", Point{2000, 700}, std::nullopt, onRight},
        {"nothing saved, no pointer: the primary screen", std::nullopt, std::nullopt, onLeft},
        {"undecodable: as nothing saved", Point{100, 100}, "{\"frame\": [[1, 2]]}", onLeft},
        {"not even JSON", Point{100, 100}, "panel", onLeft},
        {"saved on this screen", Point{100, 100}, PanelPlacement{saved, left.visible}.encode(), saved},
        {"saved on the other screen: carried over", Point{2000, 700},
         PanelPlacement{saved, left.visible}.encode(),
         PanelPlacement::frameFor(PanelPlacement{saved, left.visible}, right.visible, {1040, 720},
                                  {420, 480})},
    };
    // The same panel serves all rows without a new make(), so placementFrame() has to read the
    // pointer and the stored text afresh on each call. Text that can't be decoded falls back to
    // the first frame.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        screens.at = row.pointer;
        if (row.stored)
            settings.set("panelPlacement", *row.stored);
        else
            settings.remove("panelPlacement");
        EXPECT_EQ(panel->placementFrame(), row.expected);
    }
}

TEST_F(InboxPanelTest, PutBackForgetsThePlacementAndSavesTheFirstFrame) {
    // Stored after the panel was made and still used by the show below, so the placement is read
    // when it is needed and not kept from the start.
    settings.set("panelPlacement", *PanelPlacement{{5, 5, 500, 500}, screens.areas[0].visible}.encode());
    show();
    EXPECT_EQ(window().frame(), (Rect{5, 5, 500, 500}));
    // The queue isn't advanced before the checks, so the new place is saved directly, without the
    // wait that follows a move by the user.
    panel->putBack();
    const Rect first = PanelPlacement::firstFrame(screens.areas[0].visible, {1040, 720}, {420, 480});
    EXPECT_EQ(window().frame(), first);
    EXPECT_EQ(PanelPlacement::decode(*settings.get<std::string>("panelPlacement")),
              (PanelPlacement{first, screens.areas[0].visible}));
    EXPECT_THAT(reports.names(), Contains("panel put back"));

    // Hidden, it still forgets, but has nothing to save.
    panel->hide("esc");
    window().finishFade();
    panel->putBack();
    EXPECT_EQ(settings.get<std::string>("panelPlacement"), std::nullopt);
}

TEST(InboxPanelScreens, WhichScreen) {
    const ScreenArea a{.frame = {0, 0, 100, 100}, .visible = {0, 0, 100, 90}};
    // The primary screen is deliberately second in the list, so that falling back to the primary
    // can be told from falling back to the first.
    const ScreenArea b{.frame = {100, 0, 100, 100}, .visible = {100, 0, 100, 90}, .primary = true};
    const std::vector<ScreenArea> both{a, b};
    EXPECT_EQ(InboxPanel::screenWithPointer(both, Point{10, 10}), a);
    // x = 100 is the right edge of a and the left edge of b. A screen includes its left edge and
    // not its right, so a point never matches two neighbours.
    EXPECT_EQ(InboxPanel::screenWithPointer(both, Point{100, 10}), b) << "the seam belongs to one";
    EXPECT_EQ(InboxPanel::screenWithPointer(both, Point{500, 500}), b) << "else the primary";
    EXPECT_EQ(InboxPanel::screenWithPointer({a}, Point{500, 500}), a) << "else the first";
    EXPECT_EQ(InboxPanel::screenWithPointer({}, Point{0, 0}), std::nullopt);

    // The frame spans x 60 to 110, 40 wide on a and 10 on b, so a wins. The next one spans 80 to
    // 130, 20 on a and 30 on b, so b does.
    EXPECT_EQ(InboxPanel::screenOf(both, {60, 10, 50, 50}), a) << "most of it";
    EXPECT_EQ(InboxPanel::screenOf(both, {80, 10, 50, 50}), b);
    // Unlike the pointer's lookup, there is no fallback to the primary: a frame that touches no
    // screen belongs to none.
    EXPECT_EQ(InboxPanel::screenOf(both, {500, 500, 50, 50}), std::nullopt);
}

// --- Lending the content ---------------------------------------------------------------------------

TEST_F(InboxPanelTest, HandOverAndTakeBack) {
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(window().held, content);
    EXPECT_EQ(content->stripHeight, InboxPanel::smallestBand);
    show();
    // The fade is left unfinished on purpose. Handing the content over has to end it, leaving the
    // window out of sight and back at opacity 1.
    panel->hide("esc");

    // The same native view is lent, not a copy, and the reference is used again after the content
    // has come back.
    PanelContentView& lent = panel->handContentOver();
    EXPECT_EQ(&lent.native(), content);
    EXPECT_EQ(window().held, nullptr);
    EXPECT_FALSE(window().visible());
    EXPECT_EQ(window().opacity, 1);
    EXPECT_FALSE(model.panelVisible.get());

    lent.setFullScreen(true);
    EXPECT_EQ(content->stripHeight, 2);
    // Written straight into the old window, so the replacement can be seen to take over its
    // rectangle.
    window().rect = {40, 50, 700, 500};
    clearCalls();
    panel->takeContentBack();
    // Taking the content back makes a second panel window instead of reusing the first, and from
    // here on window() means the new one.
    ASSERT_EQ(windows.made.size(), 2u);
    EXPECT_EQ(windows.made[1]->rect, (Rect{40, 50, 700, 500}));
    EXPECT_EQ(window().held, content);
    EXPECT_FALSE(lent.fullScreen());
    EXPECT_EQ(content->stripHeight, InboxPanel::smallestBand);
    // The page hears of the changed inset exactly once. Without it, its layout would still leave
    // room for the full-screen strip.
    EXPECT_THAT(calls(), ElementsAre("web.setTopInset " + std::to_string(InboxPanel::smallestBand)));
    EXPECT_TRUE(windows.lastAlive());
    queue.runPending();
    EXPECT_TRUE(*windows.alive[0]) << "the old panel goes on the next turn";

    // The new panel answers its keys.
    show();
    // The callbacks belong to each window, so they have to be connected again for the replacement.
    // Otherwise the panel would look right but ignore its keys.
    window().onCancel();
    EXPECT_FALSE(model.panelVisible.get());
}

TEST_F(InboxPanelTest, TheWindowsCommandsReachTheControllers) {
    show();
    // Called as the window itself would call it. The mode is still `entering` because the fake
    // window manager has not confirmed anything yet.
    window().onFullScreen("keyboard");
    EXPECT_EQ(fullScreen->mode(), FullScreenFlow::Mode::entering);
}

} // namespace
} // namespace pelloro
