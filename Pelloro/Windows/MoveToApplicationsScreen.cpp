/*
 * Shows one move in its three phases with a single layout. `phaseOf` reduces the model's move to a
 * phase, and `body` derives the rest from it: a failure adds a note between the text and the
 * buttons, and a running move changes the label and holds both buttons back. The screen keeps no
 * state of its own, so going from one phase to the next means making a new screen from the model's
 * move.
 */
#include "Pelloro/Windows/MoveToApplicationsScreen.h"

#include "Pelloro/Theme/ButtonStyle.h"
#include "Pelloro/Theme/InlineNote.h"
#include "Pelloro/Theme/Palette.h"
#include "Pelloro/Theme/SettingsCard.h"
#include "Pelloro/Theme/TurningRing.h"
#include "Pelloro/Windows/AppIconImage.h"

namespace pelloro {

using namespace view;

// Only a failed move carries its message over. For the other states the phase's message stays
// empty, so two phases of the same kind compare equal there.
MoveToApplicationsScreen::Phase MoveToApplicationsScreen::phaseOf(const AppModel::Move& move) {
    switch (move.state) {
    case AppModel::Move::State::idle:
        return Phase::ask();
    case AppModel::Move::State::moving:
        return Phase::moving();
    case AppModel::Move::State::failed:
        return Phase::failed(move.message);
    }
    // The switch returns for each named state. A value outside the enum would land here and show
    // the plain question.
    return Phase::ask();
}

View MoveToApplicationsScreen::body() const {
    return reader([screen = *this](const Environment& environment) {
        const auto p = palette(environment);
        // Read once and used three times below, for the label, the action and Not Now, so that
        // they can't disagree within one drawing.
        const bool moving = screen.phase.kind == Phase::Kind::moving;
        std::vector<View> rows{
            hstack({AppIconImage{72},
                    symbol({.name = "arrow.right",
                            .font = {15, Weight::semibold},
                            .color = p.secondaryTextOnBackground}),
                    ApplicationsFolderImage{78}},
                   {.spacing = 14}),
            text({.string = "Move Pelloro to Applications?",
                  .font = {17, Weight::semibold},
                  .color = p.text,
                  .tracking = -0.2,
                  .align = TextAlign::center})
                .padding({12, 0, 0, 0}),
            text({.string = "It’s running from outside your Applications folder. Moved there, it opens when "
                            "you log in "
                            "and keeps itself up to date.",
                  .font = {13, Weight::regular},
                  .color = p.secondaryTextOnBackground,
                  .align = TextAlign::center})
                .frame({.maxWidth = 360})
                .padding({6, 0, 0, 0}),
        };
        // The note is appended before the buttons, which places it above them. The unbounded width
        // lets it fill the column, unlike the text above, which stops at 360.
        if (screen.phase.kind == Phase::Kind::failed)
            rows.push_back(View(SettingsCard{{InlineNote{NoteTone::danger, screen.phase.message, {}}}})
                               .frame({.maxWidth = infinity})
                               .padding({16, 0, 0, 0}));

        // The ring takes the colour meant for content on the primary button.
        const View moveLabel = moving
                                   ? hstack({TurningRing{p.onPrimary, 12}, text("Moving…")}, {.spacing = 7})
                                   : text("Move to Applications");
        // While it moves the button keeps its look and does nothing.
        std::function<void()> start = moving ? std::function<void()>([] {}) : screen.move;
        // The spacer takes the spare width and pushes both buttons to the trailing edge. Only Not
        // Now is disabled; the move button stays enabled with an empty action, so Return has no
        // effect during a move.
        rows.push_back(hstack({spacer(),
                               button(text("Not Now"), screen.notNow,
                                      pelloro::ButtonStyle{pelloro::ButtonStyle::Kind::secondary,
                                                           pelloro::ButtonStyle::Size::large},
                                      ButtonKey::cancelAction)
                                   .disabled(moving),
                               button(moveLabel, start,
                                      pelloro::ButtonStyle{pelloro::ButtonStyle::Kind::primary,
                                                           pelloro::ButtonStyle::Size::large},
                                      ButtonKey::defaultAction)},
                              {.spacing = 8})
                           .padding({20, 0, 0, 0}));
        return vstack(std::move(rows))
            .padding({6, 28, 22, 28})
            .frame({.width = width})
            .background(shape({.fill = p.background}));
    });
}

} // namespace pelloro
