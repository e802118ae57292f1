/*
 * Draws the update row, the update line and the progress bar they show, then reads the trees back
 * for their texts, marks, button and accessibility. The row and the line share one case type and
 * one check, which also presses the button and compares the action that ran. The bar is tested
 * through its Transition: where it is heading, how it moves, and what it paints on a recording
 * painter. The last test leaves the views aside and checks that actions find their handler in the
 * model at the moment of the press.
 */
#include "Pelloro/Windows/UpdateViews.h"
#include "Pelloro/Windows/UpdateWords.h"
#include "ScreenReading.h"

#include <gtest/gtest.h>

namespace pelloro {
namespace {

using namespace view;
using namespace std::chrono_literals;
using screens::Look;
using Update = AppModel::Update;

// A fixed time, given to the views and to UpdateWords alike, so the wording for a check five
// minutes ago does not shift with the clock.
const Date now = std::chrono::sys_days(std::chrono::year(2026) / 3 / 2) + 9h + 30min;

// Actions that say which of them ran.
struct Pressed {
    // In the order of the presses, with a repeat listed again.
    std::vector<std::string> names;
    // The actions write to this object, so it has to outlive any view that may still press them.
    UpdateActions actions() {
        // The inner lambda copies the name, because the parameter is gone by the time a button is
        // pressed.
        auto note = [this](std::string name) { return [this, name] { names.push_back(name); }; };
        // Filled by position: check, restart, download, move. A swap here would show up as a wrong
        // name in the cases.
        return {note("check"), note("restart"), note("download"), note("move")};
    }
};

// One state of an update and what a view shows for it; the row and the line each have their own
// table of these.
struct Case {
    const char* what;
    Update update;
    // False in the manual rows alone, where it changes both the text and the button.
    bool inApplications;
    // In drawing order, with the button's own label among them.
    std::vector<std::string> texts;
    // The one button and what it does; none: no button.
    std::optional<std::string> button;
    // Not read when there is no button; those rows fill in Look::other and an empty name.
    Look look;
    std::string reaches;
};

// Pressed has to be the object whose actions went into the tree, or the press at the end is noted
// elsewhere. A case without a button ends once the tree is known to have none.
void expectCase(const Case& c, const View& tree, Pressed& pressed) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(texts(tree), c.texts);
    const auto labels = screens::buttonLabels(tree);
    if (!c.button) {
        EXPECT_TRUE(labels.empty());
        return;
    }
    // A failure leaves this function alone, so the caller's loop goes on with the next case.
    ASSERT_EQ(labels, std::vector<std::string>{*c.button});
    EXPECT_EQ(screens::lookOf(tree, *c.button), c.look);
    EXPECT_TRUE(findButton(tree, *c.button)->press());
    // Compares the whole list, so a press that ran a second action would fail too.
    EXPECT_EQ(pressed.names, std::vector<std::string>{c.reaches});
}

TEST(UpdateRow, EveryState) {
    // Taken from UpdateWords, so this test fixes where the words appear and leaves their exact
    // form open.
    const auto checked = UpdateWords::checked(now - 5min, now);
    const auto percentage = UpdateWords::percent(0.42);
    // Shown when idle and while checking; the other states put their own message in its place.
    const std::string usual = "Pelloro updates itself when a new version is out.";
    const std::string title = "Version 1.4 (57)";
    // A download of unknown progress shows the word Downloading where the percentage would stand.
    // Buttons that move an update forward are primary, while checking and trying again are
    // secondary.
    const Case cases[] = {
        {"up to date",
         Update::upToDate(now - 5min),
         true,
         {title, "Up to date", "·", checked, "Check for Updates"},
         "Check for Updates",
         Look::secondarySmall,
         "check"},
        {"downloading, progress unknown",
         Update::downloading("1.5", std::nullopt),
         true,
         {title, "Downloading version 1.5 in the background.", "Downloading"},
         std::nullopt,
         Look::other,
         ""},
        {"downloading",
         Update::downloading("1.5", 0.42),
         true,
         {title, "Downloading version 1.5 in the background.", percentage},
         std::nullopt,
         Look::other,
         ""},
        {"ready",
         Update::ready("1.5"),
         true,
         {title, "Version 1.5 is ready. It installs itself next time you’re away from your computer.",
          "Restart to Update"},
         "Restart to Update",
         Look::primarySmall,
         "restart"},
        {"installing",
         Update::installing("1.5"),
         true,
         {title, "Installing version 1.5. Pelloro reopens in a moment.", "Installing"},
         std::nullopt,
         Look::other,
         ""},
        {"manual in Applications",
         Update::manual("1.5"),
         true,
         {title, UpdateWords::manual("1.5", true), "Download Update"},
         "Download Update",
         Look::primarySmall,
         "download"},
        // Settings offers the move elsewhere.
        {"manual outside Applications",
         Update::manual("1.5"),
         false,
         {title, UpdateWords::manual("1.5", false)},
         std::nullopt,
         Look::other,
         ""},
        {"failed",
         Update::failed("The update feed can’t be reached."),
         true,
         {title, "The update feed can’t be reached.", "Try Again"},
         "Try Again",
         Look::secondarySmall,
         "check"},
        {"idle",
         Update::idle(),
         true,
         {title, usual, "Check for Updates"},
         "Check for Updates",
         Look::secondarySmall,
         "check"},
        {"checking", Update::checking(), true, {title, usual, "Checking"}, std::nullopt, Look::other, ""},
    };
    for (const auto& c : cases) {
        // New for each case, so a press from an earlier one cannot count.
        Pressed pressed;
        expectCase(c,
                   screens::shown(UpdateRow{"1.4 (57)", c.update, c.inApplications, pressed.actions(), now}),
                   pressed);
    }
}

// Up to date and failed draw one symbol each, coloured by outcome. The actions are left empty
// because nothing is pressed.
TEST(UpdateRow, MarksTheStatesThatNeedThem) {
    const Palette p(false);
    const View upToDate = screens::shown(UpdateRow{"1", Update::upToDate(now), true, {}, now});
    // Ends the test if the symbol is missing, before the first one is read.
    ASSERT_EQ(all<Symbol>(upToDate).size(), 1u);
    EXPECT_EQ(all<Symbol>(upToDate)[0]->name, "checkmark");
    EXPECT_EQ(all<Symbol>(upToDate)[0]->color, p.ok);
    EXPECT_EQ(findText(upToDate, "Up to date")->color, p.ok);
    EXPECT_EQ(findText(upToDate, "Up to date")->font.weight, Weight::semibold);

    const View failed = screens::shown(UpdateRow{"1", Update::failed("No."), true, {}, now});
    ASSERT_EQ(all<Symbol>(failed).size(), 1u);
    EXPECT_EQ(all<Symbol>(failed)[0]->name, "exclamationmark.triangle.fill");
    EXPECT_EQ(all<Symbol>(failed)[0]->color, p.warn);

    // The download's group is one element for assistive technologies, its bar hidden.
    const View downloading = screens::shown(UpdateRow{"1", Update::downloading("1.5", 0.42), true, {}, now});
    // Any one element with this label will do; the words and the percentage are joined in it, so
    // they are heard together.
    bool labelled = false;
    for (auto accessibility : allModifiers<Accessibility>(downloading))
        labelled = labelled || accessibility->label == "Downloading, " + UpdateWords::percent(0.42);
    EXPECT_TRUE(labelled);
    ASSERT_EQ(all<Transition>(downloading).size(), 1u);
    // The row's bar is 96 long; the line's, tested further down, is 160.
    EXPECT_EQ(all<Transition>(downloading)[0]->width, 96);
}

// The line has no version title and leaves out the time of the last check. Its check and retry
// buttons are links, and outside Applications it offers the move itself, where the row shows no
// button.
TEST(UpdateLine, EveryState) {
    const auto percentage = UpdateWords::percent(0.42);
    const Case cases[] = {
        {"up to date",
         Update::upToDate(now - 5min),
         true,
         {"Up to date", "·", "Check for Updates"},
         "Check for Updates",
         Look::link,
         "check"},
        {"downloading, progress unknown",
         Update::downloading("1.5", std::nullopt),
         true,
         {"Downloading version 1.5…"},
         std::nullopt,
         Look::other,
         ""},
        {"downloading",
         Update::downloading("1.5", 0.42),
         true,
         {"Downloading version 1.5… " + percentage},
         std::nullopt,
         Look::other,
         ""},
        {"ready",
         Update::ready("1.5"),
         true,
         {"Version 1.5 is ready.", "Restart to Update"},
         "Restart to Update",
         Look::primarySmall,
         "restart"},
        {"installing",
         Update::installing("1.5"),
         true,
         {"Installing version 1.5…"},
         std::nullopt,
         Look::other,
         ""},
        {"manual in Applications",
         Update::manual("1.5"),
         true,
         {"Version 1.5 is out.", "Download Update"},
         "Download Update",
         Look::primarySmall,
         "download"},
        {"manual outside Applications",
         Update::manual("1.5"),
         false,
         {"Version 1.5 is out. It installs itself once Pelloro is in Applications.", "Move to Applications"},
         "Move to Applications",
         Look::primarySmall,
         "move"},
        {"failed",
         Update::failed("The update feed can’t be reached."),
         true,
         {"The update feed can’t be reached.", "Try Again"},
         "Try Again",
         Look::link,
         "check"},
        {"idle", Update::idle(), true, {"Check for Updates"}, "Check for Updates", Look::link, "check"},
        {"checking", Update::checking(), true, {"Checking for updates…"}, std::nullopt, Look::other, ""},
    };
    for (const auto& c : cases) {
        Pressed pressed;
        expectCase(c, screens::shown(UpdateLine{c.update, c.inApplications, pressed.actions(), now}),
                   pressed);
    }
}

TEST(UpdateLine, UpToDateTellsTheCheckInItsToolTipAndDownloadsShowTheLongBar) {
    const View upToDate = screens::shown(UpdateLine{Update::upToDate(now - 5min), true, {}, now});
    const auto helps = allModifiers<Help>(upToDate);
    // Exactly one tooltip, so the first is the one that tells the time of the check.
    ASSERT_EQ(helps.size(), 1u);
    EXPECT_EQ(helps[0]->text, UpdateWords::checked(now - 5min, now));

    // Even a progress of 0 shows the bar and its percentage.
    const View started = screens::shown(UpdateLine{Update::downloading("1.5", 0.0), true, {}, now});
    ASSERT_EQ(all<Transition>(started).size(), 1u);
    EXPECT_EQ(all<Transition>(started)[0]->width, 160);
    // Zero is a known progress, unlike std::nullopt, for which the text ends at the ellipsis.
    EXPECT_TRUE(showsText(started, "Downloading version 1.5… " + UpdateWords::percent(0)));
}

// Keeps the width and colour of each filled outline and ignores all other drawing, so a bar can be
// checked without a window.
class FillPainter : public Painter {
public:
    void fill(const Outline& outline, Rgba color) override { fills.push_back({outline.rect.width, color}); }
    void stroke(const Outline&, Rgba, double, bool) override {}
    void fillGradient(const Rect&, const std::vector<GradientStop>&, Blend) override {}
    // Empty, so the lengths the test finds cannot have come from the painter.
    Rect bounds() const override { return {}; }
    // In the order painted, which the bar test relies on to tell the track from the fill.
    std::vector<std::pair<double, Rgba>> fills;
};

// Progress is first held between 0 and 1, then multiplied by the length of 96, with 4 as the least
// fill. So 0.01 would give 0.96 and is drawn as 4, 0.5 gives 48, and 7 counts as 1 and fills all
// 96. The least fill equals the bar's height, which makes it a dot.
TEST(UpdateProgressBar, ClampsAndAlwaysShowsADotOfFill) {
    struct Bar {
        double progress;
        double target;
        double fill;
    };
    const Bar cases[] = {{-0.5, 0, 4}, {0, 0, 4}, {0.01, 0.01, 4}, {0.5, 0.5, 48}, {1, 1, 96}, {7, 1, 96}};
    const Palette p(false);
    for (const auto& c : cases) {
        const View bar = screens::shown(UpdateProgressBar{c.progress, 96});
        const auto transitions = all<Transition>(bar);
        ASSERT_EQ(transitions.size(), 1u);
        EXPECT_EQ(transitions[0]->target, c.target) << c.progress;
        EXPECT_EQ(transitions[0]->height, 4);
        FillPainter painter;
        // Draws the bar at its target, as it looks once the slide is over.
        transitions[0]->draw(painter, transitions[0]->target);
        ASSERT_EQ(painter.fills.size(), 2u);
        // The track has to be painted first, or it would cover the fill.
        EXPECT_EQ(painter.fills[0], std::make_pair(96.0, p.trackOff.light)) << "the track, full length";
        EXPECT_EQ(painter.fills[1], std::make_pair(c.fill, p.primary.light)) << c.progress;
        EXPECT_FALSE(allModifiers<Accessibility>(bar).empty());
        // The percentage is already in the label of the group around the bar, so the bar itself
        // stays silent.
        EXPECT_TRUE(allModifiers<Accessibility>(bar)[0]->hidden);
    }
}

TEST(UpdateProgressBar, SlidesLinearlyOverAQuarterSecond) {
    const View bar = screens::shown(UpdateProgressBar{0.6, 96});
    const auto position = all<Transition>(bar)[0]->position;
    EXPECT_DOUBLE_EQ(position(0.2, 0), 0.2);
    EXPECT_DOUBLE_EQ(position(0.2, 0.125), 0.4);
    // Compared exactly from here on: the arrived value must be the target itself, not a sum that
    // rounding leaves slightly off.
    EXPECT_EQ(position(0.2, 0.25), 0.6) << "exactly there once it arrives";
    EXPECT_EQ(position(0.2, 3), 0.6);
}

TEST(UpdateActions, ReachTheActionTableWhenPressedNotWhenMade) {
    AppModel model;
    // Made while the model's table is still empty, so handlers copied at this point would do
    // nothing for good.
    const auto actions = UpdateActions::of(model);
    actions.check(); // before the launch fills the table: nothing happens
    std::vector<std::string> ran;
    AppModel::Actions table;
    table.checkForUpdates = [&] { ran.push_back("check"); };
    table.restartToUpdate = [&] { ran.push_back("restart"); };
    table.downloadUpdate = [&] { ran.push_back("download"); };
    table.moveToApplications = [&] { ran.push_back("move"); };
    // Filled after the actions were made; the presses below must still find these handlers.
    model.actions.set(table);
    actions.check();
    actions.restart();
    actions.download();
    actions.move();
    // A single check: the press made before the table was filled is dropped, not kept for later.
    EXPECT_EQ(ran, (std::vector<std::string>{"check", "restart", "download", "move"}));
}

} // namespace
} // namespace pelloro
