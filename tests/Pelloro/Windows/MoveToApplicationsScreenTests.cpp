/*
 * Checks the screen that offers to move the app into Applications, in its phases ask, moving and
 * failed. phaseOf derives the phase from the model's Move, and the phase decides the texts,
 * whether Not Now is enabled and whether the move button runs its callback. The callbacks bump
 * counters, so a press that must do nothing shows up as a 0.
 */
#include "Pelloro/Windows/MoveToApplicationsScreen.h"
#include "ScreenReading.h"

#include <gtest/gtest.h>

namespace pelloro {
namespace {

using namespace view;
using Phase = MoveToApplicationsScreen::Phase;
using screens::Look;

TEST(MoveToApplicationsScreen, ThePhaseFollowsTheModelsMove) {
    EXPECT_EQ(MoveToApplicationsScreen::phaseOf(AppModel::Move::idle()), Phase::ask());
    EXPECT_EQ(MoveToApplicationsScreen::phaseOf(AppModel::Move::moving()), Phase::moving());
    // The message travels inside the phase and takes part in the comparison.
    EXPECT_EQ(MoveToApplicationsScreen::phaseOf(AppModel::Move::failed("No space.")),
              Phase::failed("No space."));
}

TEST(MoveToApplicationsScreen, EachPhase) {
    const std::string title = "Move Pelloro to Applications?";
    const std::string explanation =
        "It’s running from outside your Applications folder. Moved there, it opens when "
        "you log in and keeps itself up to date.";
    struct Case {
        Phase phase;
        // Every text of the screen in order. The last one, the move button's label, also names the
        // case in a failure trace.
        std::vector<std::string> texts;
        bool notNowWorks;
        bool moveWorks;
    };
    const Case cases[] = {
        {Phase::ask(), {title, explanation, "Not Now", "Move to Applications"}, true, true},
        {Phase::moving(), {title, explanation, "Not Now", "Moving…"}, false, false},
        {Phase::failed("Couldn’t move Pelloro to Applications. Move it there with your file manager."),
         {title, explanation, "Couldn’t move Pelloro to Applications. Move it there with your file manager.",
          "Not Now", "Move to Applications"},
         true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texts.back());
        int moves = 0, notNows = 0;
        const View screen =
            screens::shown(MoveToApplicationsScreen{c.phase, [&] { ++moves; }, [&] { ++notNows; }});
        EXPECT_EQ(texts(screen), c.texts);
        const auto buttons = view::buttons(screen);
        // Asserted before indexing. Not Now comes first in the tree, the move button second.
        ASSERT_EQ(buttons.size(), 2u);
        const auto& notNow = buttons[0];
        const auto& move = buttons[1];
        EXPECT_EQ(notNow.node().key, ButtonKey::cancelAction) << "Escape";
        EXPECT_EQ(move.node().key, ButtonKey::defaultAction) << "Return";
        EXPECT_EQ(screens::lookOf(notNow), Look::secondaryLarge);
        EXPECT_EQ(screens::lookOf(move), Look::primaryLarge);
        // While moving, Not Now is disabled and the move button keeps its look but does nothing.
        EXPECT_EQ(notNow.enabled(), c.notNowWorks);
        EXPECT_TRUE(move.enabled());
        // Both buttons are pressed in every case. While moving, both counters must stay 0, though
        // for different reasons: Not Now is disabled, whereas the move button is enabled and has
        // to ignore the press.
        notNow.press();
        move.press();
        EXPECT_EQ(notNows, c.notNowWorks ? 1 : 0);
        EXPECT_EQ(moves, c.moveWorks ? 1 : 0);
        EXPECT_EQ(all<Canvas>(screen).size(), c.phase == Phase::moving() ? 1u : 0u) << "the turning ring";
    }
}

TEST(MoveToApplicationsScreen, AFailureShowsInADangerNoteAndTheScreenKeepsItsWidth) {
    const Palette p(false);
    // Four hundred letters without a space, so the text offers no word break; it must be marked to
    // wrap while the screen's frame keeps its width.
    const std::string longMessage(400, 'x');
    const View screen = screens::shown(MoveToApplicationsScreen{Phase::failed(longMessage), {}, {}});
    const auto symbols = all<Symbol>(screen);
    EXPECT_NE(std::find_if(symbols.begin(), symbols.end(),
                           [](const Symbol* s) { return s->name == "exclamationmark.circle.fill"; }),
              symbols.end());
    EXPECT_EQ(findText(screen, longMessage)->wraps, true);
    const auto frames = allModifiers<Frame>(screen);
    ASSERT_FALSE(frames.empty());
    // The first frame in tree order is taken to be the screen's own, so wrapping the screen in
    // another frame would break this check.
    EXPECT_EQ(frames[0]->width, MoveToApplicationsScreen::width);
    // The app and the Applications folder, pictures only.
    const auto images = all<Image>(screen);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0]->size, 72);
    EXPECT_EQ(images[1]->size, 78);
}

} // namespace
} // namespace pelloro
