// The panel's screens as plain values: the page overlay's content and count-down, the strip's view
// model and drag area, the loading line's motion and the inbox skeleton's layout and band.
#include "Fakes/FakeMainQueue.h"
#include "Fakes/FakeSettingsStore.h"
#include "Fakes/FakeWorkspace.h"
#include "Pelloro/Panel/InboxSkeleton.h"
#include "Pelloro/Panel/LoadingLine.h"
#include "Pelloro/Panel/PageOverlay.h"
#include "Pelloro/Panel/PanelStrip.h"
#include "Pelloro/Theme/Easing.h"
#include "Platform/View/ViewQuery.h"
#include "Support/ReportsSince.h"

#include <gmock/gmock.h>

namespace pelloro {
namespace {

using namespace view;
using ::testing::ElementsAre;

// Checks the panel's screens without opening a window. A view value is built directly or asked of
// its PageOverlay or PanelStrip, resolved() turns it into a finished tree, and queries on that
// tree find texts, buttons, shapes and canvases. The motion of the loading line and the skeleton
// is checked as plain arithmetic, with the time passed in as a number or moved by a fake queue, so
// nothing waits for a real clock. This constant is the fixed wall time from which the count-down
// rows reckon.
const Date now = FakeMainQueue::defaultStart();

// The motion setting travels in the environment, so a body sees it only through resolve(). The
// queries hand out pointers to parts of the tree, so a caller that keeps one keeps the tree too.
View resolved(const View& screen, bool reduceMotion = false) {
    Environment environment;
    environment.colorScheme = ColorScheme::dark; // the panel draws light whatever the desktop says
    environment.reduceMotion = reduceMotion;
    return resolve(screen, environment);
}

// --- Page overlay --------------------------------------------------------------------------------------

TEST(PageOverlay, ContentTable) {
    struct Row {
        const char* what;
        PageOverlayView screen;
        std::vector<std::string> texts;
        std::vector<std::pair<std::string, bool>> buttons; // label, enabled
        bool skeleton;
    };
    const auto failed = AppModel::Page::failed("The service answered with an error.");
    // When a retry is planned and a reload is already running, the reload wins: that row has both
    // `working` and `nextRetry`, yet shows "Trying again…" and no seconds. Try Again is disabled
    // then, but on the offline screen it stays enabled during a reload. In the last row 4200 ms
    // are left, which is rounded up to 5 seconds.
    const std::vector<Row> rows{
        {"loading: the skeleton", {.page = AppModel::Page::loading()}, {}, {}, true},
        {"ready: nothing, even with an old error",
         {.page = AppModel::Page::ready(), .detail = "old"},
         {},
         {},
         false},
        {"offline, waiting",
         {.page = AppModel::Page::offline()},
         {"You’re offline", "Pelloro needs an internet connection to show your mail.",
          "Your inbox opens by itself once your computer is back online.", "Try Again",
          "Waiting for a connection"},
         {{"Try Again", true}},
         false},
        {"offline, reloading",
         {.page = AppModel::Page::offline(), .working = true},
         {"You’re offline", "Pelloro needs an internet connection to show your mail.",
          "Your inbox opens by itself once your computer is back online.", "Try Again",
          "Back online. Opening your inbox…"},
         {{"Try Again", true}},
         false},
        {"failed, no retry planned, no detail",
         {.page = failed},
         {"Pelloro didn’t load", "The service answered with an error.", "Try Again", "Open in Browser"},
         {{"Try Again", true}, {"Open in Browser", true}},
         false},
        {"failed, reloading, with the detail",
         {.page = failed, .working = true, .nextRetry = now + std::chrono::seconds(5), .detail = "HTTP 502"},
         {"Pelloro didn’t load", "The service answered with an error.", "Try Again", "Open in Browser",
          "Trying again…", "HTTP 502"},
         {{"Try Again", false}, {"Open in Browser", true}},
         false},
        {"failed, a retry planned",
         {.page = failed, .nextRetry = now + std::chrono::milliseconds(4200), .now = now},
         {"Pelloro didn’t load", "The service answered with an error.", "Try Again", "Open in Browser",
          "Trying again by itself in 5 seconds"},
         {{"Try Again", true}, {"Open in Browser", true}},
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const View screen = resolved(row.screen.body());
        EXPECT_EQ(texts(screen), row.texts);
        // The texts above already include the button labels; this second list is there for the
        // enabled state, which the texts do not show.
        std::vector<std::pair<std::string, bool>> found;
        for (const auto& button : buttons(screen))
            found.emplace_back(button.label(), button.enabled());
        EXPECT_EQ(found, row.buttons);
        // The skeleton has no text to search for, so it is recognised by its accessibility label.
        const auto labels = allModifiers<Accessibility>(screen);
        const bool skeleton = std::any_of(labels.begin(), labels.end(), [](const Accessibility* a) {
            return a->label == std::string(InboxSkeleton::label);
        });
        EXPECT_EQ(skeleton, row.skeleton);
        // Drawn in the panel's light colours whatever the desktop's scheme.
        for (const Text* text : all<Text>(screen))
            EXPECT_TRUE(!text->color || text->color->isFixed());
        const auto detail = findText(screen, "HTTP 502");
        if (detail) {
            EXPECT_TRUE(detail->selectable);
        }
    }
}

TEST(PageOverlay, CountdownTexts) {
    struct Row {
        // The retry time minus the present; negative once the planned moment has passed.
        std::chrono::milliseconds ahead;
        const char* text;
    };
    // The seconds are rounded up and never fall below 1: 4200 ms gives 5, exactly 2000 ms stays 2,
    // and both 200 ms and a retry 3 seconds overdue give 1, with the singular word. Longer waits
    // are not turned into minutes, so 61000 ms reads 61 seconds.
    for (const auto& row :
         std::vector<Row>{{std::chrono::milliseconds(61000), "Trying again by itself in 61 seconds"},
                          {std::chrono::milliseconds(4200), "Trying again by itself in 5 seconds"},
                          {std::chrono::milliseconds(2000), "Trying again by itself in 2 seconds"},
                          {std::chrono::milliseconds(1000), "Trying again by itself in 1 second"},
                          {std::chrono::milliseconds(200), "Trying again by itself in 1 second"},
                          {std::chrono::milliseconds(-3000), "Trying again by itself in 1 second"}})
        EXPECT_EQ(PageOverlayView::countdown(now + row.ahead, now), row.text) << row.ahead.count();
}

TEST(PageOverlay, ClicksReportThePageStateThenRunTheActions) {
    FakeMainQueue queue;
    Reporter reporter;
    ReportsSince reports(reporter);
    AppModel model;
    std::vector<std::string> ran;
    AppModel::Actions actions;
    actions.reload = [&] { ran.push_back("reload"); };
    actions.openInBrowser = [&] { ran.push_back("openInBrowser"); };
    model.actions.set(actions);
    PageOverlay overlay(model, reporter, queue);

    // The body is asked for again after each page change and the queue is never run, so it has to
    // read the model at the moment of the call.
    model.page.set(AppModel::Page::offline());
    ASSERT_TRUE(findButton(resolved(overlay.body()), "Try Again")->press());
    model.page.set(AppModel::Page::failed("No"));
    ASSERT_TRUE(findButton(resolved(overlay.body()), "Open in Browser")->press());
    EXPECT_THAT(ran, ElementsAre("reload", "openInBrowser"));
    ASSERT_THAT(reports.names(), ElementsAre("try again", "opened in browser"));
    // The two reports carry the page state under different keys, "screen" for trying again and
    // "from" for the browser.
    EXPECT_EQ(reports.events()[0].props.at("screen"), ReportValue("offline"));
    EXPECT_EQ(reports.events()[1].props.at("from"), ReportValue("failed"));
}

// --- Strip -------------------------------------------------------------------------------------------

TEST(PanelStrip, ButtonsFollowThePinAndFullScreen) {
    // A default strip is neither kept open nor in full screen. The tests here address the buttons
    // by position, so pin, full screen and More must stay in this order.
    PanelStripView strip;
    auto buttons = strip.buttons();
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0].symbol, "pin");
    EXPECT_FALSE(buttons[0].on);
    EXPECT_EQ(buttons[0].help, "Keep open when you click elsewhere");
    EXPECT_EQ(buttons[0].accessibilityValue, "Off");
    EXPECT_EQ(buttons[1].symbol, "arrow.up.left.and.arrow.down.right");
    EXPECT_EQ(buttons[1].help, "Enter Full Screen (Ctrl+Super+F)");
    EXPECT_EQ(buttons[2].symbol, "ellipsis");
    EXPECT_EQ(buttons[2].help, "More");

    strip.keepOpen = true;
    buttons = strip.buttons();
    EXPECT_EQ(buttons[0].symbol, "pin.fill");
    EXPECT_TRUE(buttons[0].on);
    EXPECT_EQ(buttons[0].help, "Stays open when you click elsewhere. Click to let it hide.");
    EXPECT_EQ(buttons[0].accessibilityValue, "On");

    // keepOpen is still true here, so this also shows that full screen removes the lit pin along
    // with the other buttons. The one canvas left is the loading line.
    strip.fullScreen = true;
    EXPECT_TRUE(strip.buttons().empty());
    EXPECT_TRUE(view::buttons(resolved(strip.body())).empty()) << "only the loading line";
    EXPECT_EQ(all<Canvas>(resolved(strip.body())).size(), 1u);

    EXPECT_EQ(StripButton::symbolSize("ellipsis"), 13);
    EXPECT_EQ(StripButton::symbolSize("arrow.up.left.and.arrow.down.right"), 11);
    EXPECT_EQ(StripButton::symbolSize("pin"), 12);
}

// The tile behind a strip button shows where the pointer is; the lit pin keeps its own.
TEST(PanelStrip, AButtonLightsUnderThePointer) {
    const Palette palette = Palette::panel();
    // The first argument says whether the button is on, the second whether the pointer is over it.
    // With both true the colour for "on" wins over the hover colour.
    EXPECT_EQ(StripButton::tile(false, false, palette), Color::clear());
    EXPECT_EQ(StripButton::tile(false, true, palette), palette.hover);
    EXPECT_EQ(StripButton::tile(true, true, palette), Color::black(0.08));

    PanelStripView strip;
    for (const std::string label : {"Keep open", "Enter Full Screen", "More"}) {
        const View screen = resolved(strip.body());
        const auto button = findButton(screen, label);
        ASSERT_TRUE(button) << label;
        ASSERT_TRUE(button->node().hoverLook) << label << " has a look for the pointer over it";
        // Collects the light-scheme alpha of each filled rounded rectangle, in tree order, so the
        // front entry is the first one found. At rest the tile is still in the tree with a clear
        // fill, which is why the list must not be empty and its first alpha must be 0.
        auto tiles = [](const View& look) {
            std::vector<double> alphas;
            for (const Shape* shape : all<Shape>(look))
                if (shape->kind == ShapeKind::roundedRectangle && shape->fill)
                    alphas.push_back(shape->fill->light.alpha);
            return alphas;
        };
        const auto rest = tiles(*button->node().label);
        const auto over = tiles(*button->node().hoverLook);
        ASSERT_FALSE(rest.empty());
        ASSERT_FALSE(over.empty());
        EXPECT_EQ(rest.front(), 0) << label;
        EXPECT_GT(over.front(), 0) << label;
    }
}

TEST(PanelStrip, TheButtonsAndTheMoreMenuRunTheirCommands) {
    std::vector<std::string> ran;
    std::vector<std::vector<MenuRow>> menus;
    PanelStripView strip{
        .togglePin = [&] { ran.push_back("pin"); },
        .reload = [&] { ran.push_back("reload"); },
        .openInBrowser = [&] { ran.push_back("browser"); },
        .openSettings = [&] { ran.push_back("settings"); },
        .enterFullScreen = [&](std::string source) { ran.push_back("full screen " + source); },
        .showMenu = [&](std::vector<MenuRow> rows) { menus.push_back(std::move(rows)); },
    };
    // The tree keeps the callbacks of the strip it was resolved from, so pressing a button found
    // in it runs the lambdas above.
    const View screen = resolved(strip.body());
    ASSERT_TRUE(findButton(screen, "Keep open")->press());
    ASSERT_TRUE(findButton(screen, "Enter Full Screen")->press());
    ASSERT_TRUE(findButton(screen, "More")->press());
    ASSERT_EQ(menus.size(), 1u);
    std::vector<std::string> titles;
    for (const auto& row : menus[0])
        titles.push_back(row.title);
    // The empty title belongs to the separator, which takes up an index of its own: Settings is
    // row 4, not row 3.
    EXPECT_THAT(titles, ElementsAre("Reload", "Open in Browser", "Enter Full Screen", "", "Settings…"));
    EXPECT_EQ(menus[0][0].keys, (KeyHint{.key = "r", .ctrl = true}));
    EXPECT_EQ(menus[0][1].keys, std::nullopt);
    EXPECT_EQ(menus[0][2].keys, (KeyHint{.key = "f", .ctrl = true, .super = true}));
    EXPECT_TRUE(menus[0][3].isSeparator());
    EXPECT_EQ(menus[0][4].keys, (KeyHint{.key = ",", .ctrl = true}));
    // Pressing More only handed the rows over; their commands run here. The separator is skipped,
    // as it has no command to run. Full screen is thus entered twice, and its source text tells
    // the button from the menu.
    for (const auto& row : menus[0])
        if (!row.isSeparator())
            row.run();
    EXPECT_THAT(ran, ElementsAre("pin", "full screen panel button", "reload", "browser",
                                 "full screen panel menu", "settings"));
}

TEST(PanelStrip, ClickCountsOnTheDragArea) {
    using Press = PanelStripView::DragPress;
    // Only a count of exactly 2 puts the panel back. In full screen no count does anything,
    // because there is no panel to drag there.
    EXPECT_EQ(PanelStripView::dragPress(1, false), Press::move);
    EXPECT_EQ(PanelStripView::dragPress(2, false), Press::putBack);
    EXPECT_EQ(PanelStripView::dragPress(3, false), Press::move) << "a triple click drags";
    for (int clicks : {1, 2, 3})
        EXPECT_EQ(PanelStripView::dragPress(clicks, true), Press::nothing);
}

TEST(PanelStrip, ThePinIsStoredAndReportedAndMoreOpensTheInboxInTheBrowser) {
    FakeMainQueue queue;
    FakeSettingsStore settings;
    Reporter reporter;
    ReportsSince reports(reporter);
    FakeWorkspace workspace;
    AppModel model;
    PanelStrip strip(model, {queue, settings, reporter, workspace, "https://app.pelloro.example"});
    int changes = 0;
    strip.onChange = [&] { ++changes; };

    // screen() gives a view value that holds the pin as it was when asked, so it is called anew
    // after each toggle instead of being kept in a variable.
    strip.screen().togglePin();
    EXPECT_EQ(settings.get<bool>("panel.keepOpen"), true);
    EXPECT_TRUE(strip.screen().keepOpen);
    strip.screen().togglePin();
    EXPECT_EQ(settings.get<bool>("panel.keepOpen"), false);
    EXPECT_EQ(changes, 2);
    strip.screen().openInBrowser();
    // No model actions are set in this test: the strip opens the page through the workspace
    // itself, adding "/inbox" to the service base, whereas the overlay's button goes through the
    // model's actions.
    EXPECT_THAT(workspace.opened, ElementsAre("https://app.pelloro.example/inbox"));
    ASSERT_THAT(reports.names(), ElementsAre("keep open", "keep open", "opened in browser"));
    EXPECT_EQ(reports.events()[0].props.at("on"), ReportValue(true));
    EXPECT_EQ(reports.events()[1].props.at("on"), ReportValue(false));
    EXPECT_EQ(reports.events()[2].props.at("from"), ReportValue("strip"));
}

// A strip over a model that is still loading its page, as at launch.
struct LoadingStrip : ::testing::Test {
    FakeMainQueue queue;
    FakeSettingsStore settings;
    Reporter reporter;
    FakeWorkspace workspace;
    AppModel model;
    // Stays last, since its constructor is given the members above and they have to exist by then.
    PanelStrip strip{model, {queue, settings, reporter, workspace, ""}};
};

TEST_F(LoadingStrip, TheLoadingLineFollowsTheLoadsAndStopsAskingForFramesAtRest) {
    int changes = 0;
    strip.onChange = [&] { ++changes; };
    EXPECT_EQ(strip.line().phase, LoadingLine::Phase::loading) << "started when first shown loading";
    // The resolved tree is a temporary that lives until the end of this expression, so the flag is
    // read out at once and no pointer is kept.
    auto animates = [&] { return all<Canvas>(resolved(strip.body())).front()->animates; };
    EXPECT_TRUE(animates());

    queue.advance(Seconds(1));
    model.page.set(AppModel::Page::ready());
    // The queue has not run since the page was set, so the strip follows the model within the
    // set() call itself.
    EXPECT_EQ(strip.line().phase, LoadingLine::Phase::finishing);
    EXPECT_EQ(changes, 1);
    // Finishing takes 0.2 s to reach the full width and 0.25 s to fade, 0.45 s in all.
    queue.advance(Seconds(0.45));
    // The canvas reads `animates` from the tree it was built into, so one more change has to be
    // announced at the end; otherwise the old tree would go on asking for frames.
    EXPECT_EQ(changes, 2) << "drawn once more at rest";
    EXPECT_FALSE(animates());

    // The page is still ready here: a reload alone restarts the line, and it counts from the
    // present, not from the first load.
    model.reloading.set(true);
    EXPECT_EQ(strip.line().phase, LoadingLine::Phase::loading);
    EXPECT_EQ(strip.line().since, queue.now());
}

TEST_F(LoadingStrip, TheLoadingLineLeavesNoStretchUndrawnWhenTheClocksDrift) {
    const auto tree = resolved(strip.body());
    const Canvas& canvas = *all<Canvas>(tree).front();
    ASSERT_TRUE(canvas.changes);
    const Rect bounds{0, 0, 1000, 2};
    // Where the line ends in pixels by the app's clock. It starts at 6 % of 1000, which is 60.
    auto end = [&] { return LoadingLine::at(strip.line(), queue.now(), false).progress * bounds.width; };
    // An empty answer means that no part can be singled out and the whole canvas is drawn. This
    // call also comes before the steps, which expect the first stretch to begin where this frame
    // ended.
    EXPECT_FALSE(canvas.changes(bounds, 0, 0)) << "the first frame after the map draws it whole";

    // The line keeps the main queue's time, the frames the display's: a frame late on one of them
    // must not move the start of the next stretch off the end of the last.
    struct Step {
        const char* name;
        double appSeconds, frameSeconds;
    };
    const double frame = 1.0 / 60;
    double drawnTo = end(), elapsed = 0;
    for (const auto& step : std::vector<Step>{{"in step", frame, frame},
                                              {"the app's clock ran on", 0.3, frame},
                                              {"the display's clock ran on", frame, 0.2},
                                              {"in step again", frame, frame}}) {
        SCOPED_TRACE(step.name);
        queue.advance(Seconds(step.appSeconds));
        const double before = elapsed;
        elapsed += step.frameSeconds;
        // The stretch must start from what the last call covered and not be worked out from
        // `before`. In the second step the frame times move by 1/60 s while the line grows for 0.3
        // s, so a start reckoned from the frame times would leave a gap. That ties the answers to
        // the order of the calls, one for each drawn frame.
        const auto part = canvas.changes(bounds, before, elapsed);
        ASSERT_TRUE(part.has_value());
        EXPECT_NEAR(part->x, drawnTo, 1e-9) << "starts where the last stretch ended";
        EXPECT_NEAR(part->x + part->width, end(), 1e-9) << "reaches where the line ends now";
        drawnTo = end();
    }
}

TEST(LoadingLine, Motion) {
    const Seconds t0(10);
    const LoadingLine line = LoadingLine::start(t0);
    struct Row {
        // A moment on the same clock as t0, not the time since the start.
        double at;
        bool reduceMotion;
        double progress;
        double opacity;
    };
    // While loading, the line eases from 0.06 to 0.85 over 4 s and then holds. At 12 it is 2 s in,
    // half of the time, so it has covered easeOut(0.5) of the 0.79 between the two. With reduced
    // motion it stands at 0.85 from the first moment.
    for (const auto& row : std::vector<Row>{{10, false, 0.06, 1},
                                            {12, false, 0.06 + 0.79 * easeOut(0.5), 1},
                                            {14, false, 0.85, 1},
                                            {30, false, 0.85, 1},
                                            {10, true, 0.85, 1}}) {
        const auto frame = LoadingLine::at(line, Seconds(row.at), row.reduceMotion);
        EXPECT_NEAR(frame.progress, row.progress, 1e-9) << row.at;
        EXPECT_EQ(frame.opacity, row.opacity) << row.at;
    }
    // Gives the moment when movement ends, here 10 + 4 = 14, or nothing if the line already stands
    // still, as with reduced motion or, further down, after the fade.
    EXPECT_EQ(LoadingLine::restsAt(line, Seconds(11), false), Seconds(14));
    EXPECT_EQ(LoadingLine::restsAt(line, Seconds(11), true), std::nullopt);

    // Finishing from where it stood: to the full width in 0.2 s, then fading after a 0.2 s pause.
    const LoadingLine finishing = LoadingLine::finish(line, Seconds(12));
    // Finishing begins at the progress reached so far, so the line does not jump when the load
    // ends early.
    EXPECT_NEAR(finishing.from, 0.06 + 0.79 * easeOut(0.5), 1e-9);
    EXPECT_NEAR(LoadingLine::at(finishing, Seconds(12), false).progress, finishing.from, 1e-9);
    EXPECT_EQ(LoadingLine::at(finishing, Seconds(12.2), false), (LoadingLine::Frame{1, 1}));
    // The fade runs from 12.2 to 12.45, so the 0.2 s before it are the same 0.2 s in which the
    // line fills up. At 12.325 half of the 0.25 s has passed, hence easeInCurve(0.5).
    EXPECT_NEAR(LoadingLine::at(finishing, Seconds(12.325), false).opacity, 1 - easeInCurve(0.5), 1e-9);
    EXPECT_NEAR(LoadingLine::at(finishing, Seconds(12.45), false).opacity, 0, 1e-9);
    EXPECT_EQ(LoadingLine::restsAt(finishing, Seconds(12.1), false), Seconds(12.45));
    EXPECT_EQ(LoadingLine::restsAt(finishing, Seconds(13), false), std::nullopt);

    // A new load during the fade starts over at 6 %, fully visible.
    const auto again = LoadingLine::at(LoadingLine::start(Seconds(12.3)), Seconds(12.3), false);
    EXPECT_EQ(again, (LoadingLine::Frame{0.06, 1}));
    // A line never shown stays hidden when the load ends.
    EXPECT_EQ(LoadingLine::finish(LoadingLine{}, Seconds(5)).phase, LoadingLine::Phase::hidden);
}

TEST(LoadingLine, OnlyWhatMovedIsRedrawn) {
    using Frame = LoadingLine::Frame;
    struct Row {
        const char* name;
        Frame was, is;
        // Empty when nothing needs drawing again.
        std::optional<Rect> changed;
    };
    // With the opacity unchanged, only the stretch between the two ends is redrawn: from 0.5 to
    // 0.6 of 1000 that is x 500, width 100, and shrinking from 0.9 to 0.06 gives 60 to 900. When
    // the opacity changes, the colour of the entire line changes, so the area runs from 0 to the
    // farther of the two ends.
    for (const auto& row : std::vector<Row>{
             {"standing still", {0.5, 1}, {0.5, 1}, std::nullopt},
             {"hidden at both moments", {0, 0}, {0, 0}, std::nullopt},
             {"creeping: the stretch it grew", {0.5, 1}, {0.6, 1}, Rect{500, 0, 100, 2}},
             {"starting over: the stretch it lost", {0.9, 1}, {0.06, 1}, Rect{60, 0, 840, 2}},
             {"fading: all of it", {1, 1}, {1, 0.8}, Rect{0, 0, 1000, 2}},
             {"appearing", {0, 0}, {0.06, 1}, Rect{0, 0, 60, 2}},
             {"gone", {1, 0.1}, {1, 0}, Rect{0, 0, 1000, 2}},
         }) {
        SCOPED_TRACE(row.name);
        const auto changed = LoadingLine::changed(row.was, row.is, 1000, 2);
        // Stops the row here on a mismatch, so that an empty expectation is not dereferenced
        // below.
        ASSERT_EQ(changed.has_value(), row.changed.has_value());
        if (changed) {
            EXPECT_NEAR(changed->x, row.changed->x, 1e-9);
            EXPECT_NEAR(changed->width, row.changed->width, 1e-9);
            EXPECT_EQ(changed->y, row.changed->y);
            EXPECT_EQ(changed->height, row.changed->height);
        }
    }
}

// --- Skeleton ----------------------------------------------------------------------------------------

TEST(InboxSkeleton, LayoutAtTheWideEdge) {
    struct Row {
        double width;
        bool side;
        double header;
    };
    // The side column appears from a width of 768 and takes 240. The header is a share of what
    // remains after a margin of 28 on both sides: 0.4 × 711 = 284.4 without the column and 0.22 ×
    // 472 = 103.84 with it.
    for (const auto& row :
         std::vector<Row>{{767, false, 0.4 * (767 - 56)}, {768, true, 0.22 * (768 - 240 - 56)}}) {
        SCOPED_TRACE(row.width);
        const auto pieces = InboxSkeleton::layout(row.width, 600);
        ASSERT_FALSE(pieces.empty());
        // The background covers the whole area and comes first in the list, so the pieces after it
        // are drawn on top.
        EXPECT_EQ(pieces[0].outline.rect, (Rect{0, 0, row.width, 600}));
        EXPECT_EQ(pieces[0].color, InboxSkeleton::background);
        const auto tinted = std::count_if(pieces.begin(), pieces.end(),
                                          [](const auto& p) { return p.color == InboxSkeleton::tintedBar; });
        // The tinted bars belong to the side column only, whereas the six circles below are there
        // at both widths.
        EXPECT_EQ(tinted, row.side ? 10 : 0);
        // The header is the first plain bar.
        const auto header = std::find_if(pieces.begin(), pieces.end(),
                                         [](const auto& p) { return p.color == InboxSkeleton::plainBar; });
        ASSERT_NE(header, pieces.end());
        EXPECT_NEAR(header->outline.rect.width, row.header, 1e-9);
        EXPECT_EQ(header->outline.rect.x, (row.side ? 240 : 0) + 28);
        EXPECT_EQ(header->outline.rect.y, 34);
        const auto circles = std::count_if(pieces.begin(), pieces.end(),
                                           [](const auto& p) { return p.outline.kind == ShapeKind::circle; });
        EXPECT_EQ(circles, 6);
    }
}

TEST(InboxSkeleton, TheBandSweepsFromWhollyLeftToWhollyRight) {
    const double width = 900;
    // At 900 wide the band is 360 wide. Its right edge is at -1080 in phase -1 and its left edge
    // at 1080 in phase 1, so it is well out of the room when a round starts over and the jump back
    // is not seen.
    const Rect start = InboxSkeleton::band(width, 600, -1);
    EXPECT_DOUBLE_EQ(start.x + start.width, -1.2 * width);
    const Rect end = InboxSkeleton::band(width, 600, 1);
    EXPECT_DOUBLE_EQ(end.x, 1.2 * width);
    EXPECT_DOUBLE_EQ(end.width, 0.4 * width);
    // One round lasts 1.5 s and takes the phase from -1 up to, but not including, 1. The end of a
    // round already counts as the start of the next.
    EXPECT_DOUBLE_EQ(InboxSkeleton::phase(0), -1);
    EXPECT_DOUBLE_EQ(InboxSkeleton::phase(0.75), 0);
    EXPECT_DOUBLE_EQ(InboxSkeleton::phase(1.5), -1) << "each round starts over";
    EXPECT_LT(InboxSkeleton::phase(1.4999), 1);
}

TEST(InboxSkeleton, OnlyTheBandsPathIsRedrawn) {
    const Rect room{0, 0, 900, 600};
    struct Row {
        const char* name;
        double before, after;
        std::optional<Rect> changed;
    };
    // The area joins the band's places at both moments, clipped to the room. At 0.75 s it spans
    // -180 to 180 and at 0.8 s -96 to 264, which leaves 0 to 264. At 1.3 s it starts at 744, while
    // at 1.55 s it is out on the left again, so only the old place, 744 to 900, is cleared.
    for (const auto& row : std::vector<Row>{
             {"out of sight at the start", 0, 0.1, std::nullopt},
             {"in the room", 0.75, 0.8, Rect{0, 0, 264, 600}},
             {"leaving by the right", 1.2, 1.25, Rect{576, 0, 324, 600}},
             {"the last place seen is cleared after the round ends", 1.3, 1.55, Rect{744, 0, 156, 600}},
             {"out of sight across the round's end", 1.45, 1.55, std::nullopt},
         }) {
        SCOPED_TRACE(row.name);
        const auto changed = InboxSkeleton::bandChange(room, row.before, row.after);
        ASSERT_EQ(changed.has_value(), row.changed.has_value());
        if (!changed)
            continue;
        EXPECT_NEAR(changed->x, row.changed->x, 1e-6);
        EXPECT_NEAR(changed->y, row.changed->y, 1e-6);
        EXPECT_NEAR(changed->width, row.changed->width, 1e-6);
        EXPECT_NEAR(changed->height, row.changed->height, 1e-6);
    }

    // Frame by frame over two rounds: whatever part of the room the band covers at either moment is
    // within what is redrawn, so no trace of it is left behind.
    auto contains = [](Rect outer, Rect inner) {
        // The small tolerance keeps rounding in the edges from counting as a part left out.
        return inner.x >= outer.x - 1e-9 && inner.y >= outer.y - 1e-9 &&
               inner.x + inner.width <= outer.x + outer.width + 1e-9 &&
               inner.y + inner.height <= outer.y + outer.height + 1e-9;
    };
    // Works out the visible part of the band separately from bandChange, so the two can be held
    // against each other. A band that only touches the edge of the room counts as out of sight.
    auto visible = [&room](double elapsed) -> std::optional<Rect> {
        const Rect b = InboxSkeleton::band(room.width, room.height, InboxSkeleton::phase(elapsed));
        const double left = std::max(b.x, 0.0), right = std::min(b.x + b.width, room.width);
        if (right <= left)
            return std::nullopt;
        return Rect{left, 0, right - left, room.height};
    };
    int redrawn = 0;
    // 180 frames at 60 a second make 3 s, two rounds of 1.5 s, so the step over the end of a round
    // is included.
    for (int frame = 0; frame < 180; ++frame) {
        const double before = frame / 60.0, after = (frame + 1) / 60.0;
        const auto changed = InboxSkeleton::bandChange(room, before, after);
        // The earlier place has to be redrawn to erase the band and the later one to draw it, so
        // both must lie within the area.
        for (const auto& seen : {visible(before), visible(after)}) {
            if (!seen)
                continue;
            ASSERT_TRUE(changed) << "frame " << frame;
            EXPECT_TRUE(contains(*changed, *seen)) << "frame " << frame;
        }
        redrawn += changed.has_value();
    }
    // The band is in the room from about 0.64 to 1.39 s of each round. That touches 46 of its 90
    // frames, 92 in all, so the limit leaves some room but would catch a band that is redrawn all
    // the time.
    EXPECT_LT(redrawn, 120) << "the frames with the band out of sight redraw nothing";
}

// Draws the skeleton's canvas into a painter that records what it is asked.
class RecordingPainter : public Painter {
public:
    void fill(const Outline&, Rgba) override { ++fills; }
    void stroke(const Outline&, Rgba, double, bool) override {}
    // Keeps each gradient's rectangle, but only the blend of the last one, which is enough for a
    // single band.
    void fillGradient(const Rect& rect, const std::vector<GradientStop>&, Blend blend) override {
        bands.push_back(rect);
        added = blend == Blend::add;
    }
    // The size the canvas draws into, so it has to match the 900 by 600 used in the expected
    // layout and band.
    Rect bounds() const override { return {0, 0, 900, 600}; }
    int fills = 0;
    std::vector<Rect> bands;
    bool added = false;
};

TEST(InboxSkeleton, OneElementThatSweepsUnlessMotionIsReduced) {
    for (bool reduceMotion : {false, true}) {
        SCOPED_TRACE(reduceMotion);
        const View skeleton = resolved(InboxSkeleton{}, reduceMotion);
        const auto canvases = all<Canvas>(skeleton);
        ASSERT_EQ(canvases.size(), 1u);
        EXPECT_TRUE(std::isinf(canvases[0]->width));
        EXPECT_EQ(canvases[0]->animates, !reduceMotion);
        EXPECT_EQ(allModifiers<Accessibility>(skeleton)[0]->label, "Loading your inbox");
        RecordingPainter painter;
        // At 0.75 s the phase is 0, so the band expected below is the one for phase 0. The bars
        // are filled one call for each piece in either mode; reduced motion only leaves the band
        // out.
        canvases[0]->draw(painter, 0.75);
        EXPECT_EQ(painter.fills, static_cast<int>(InboxSkeleton::layout(900, 600).size()));
        EXPECT_EQ(painter.bands.size(), reduceMotion ? 0u : 1u);
        if (!reduceMotion) {
            EXPECT_EQ(painter.bands[0], InboxSkeleton::band(900, 600, 0));
            EXPECT_TRUE(painter.added);
        }
    }
}

// The layout may depend on nothing but the size. A random source that moves on between calls would
// make the bars jump whenever the skeleton is laid out again.
TEST(InboxSkeleton, LooksTheSameOnEveryLoad) {
    const auto a = InboxSkeleton::layout(1040, 720);
    const auto b = InboxSkeleton::layout(1040, 720);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i].outline.rect, b[i].outline.rect);
}

} // namespace
} // namespace pelloro
