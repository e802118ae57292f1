/*
 * Draws the state of an app update in two forms: a settings row with a subtitle and a trailing
 * control, and a compact centred line. Both switch over the same update state, share the check
 * mark, the failure message and the progress bar, and take their wording for times and percentages
 * from `UpdateWords`. The views change nothing themselves; buttons call the actions, which
 * `UpdateActions::of` binds to the model.
 */
#include "Pelloro/Windows/UpdateViews.h"

#include "Pelloro/Theme/ButtonStyle.h"
#include "Pelloro/Theme/LinkStyle.h"
#include "Pelloro/Theme/Palette.h"
#include "Pelloro/Theme/SettingsRow.h"
#include "Pelloro/Theme/TurningRing.h"
#include "Pelloro/Windows/LateBound.h"
#include "Pelloro/Windows/UpdateWords.h"
#include "Pelloro/Windows/Working.h"

#include <algorithm>

namespace pelloro {

using namespace view;
using State = AppModel::Update::State;

namespace {

constexpr const char* ellipsis = "…";

View smallButton(std::string title, std::function<void()> action, pelloro::ButtonStyle::Kind kind) {
    return button(text(std::move(title)), std::move(action),
                  pelloro::ButtonStyle{kind, pelloro::ButtonStyle::Size::small});
}

View link(std::string title, std::function<void()> action) {
    return button(text(std::move(title)), std::move(action), LinkStyle{});
}

// The check mark and "Up to date" in the palette's `ok`.
View upToDate(const Palette& p) {
    return hstack(
        {symbol({.name = "checkmark", .font = {11, Weight::semibold}, .color = p.ok}),
         text({.string = "Up to date", .font = {12, Weight::semibold}, .color = p.ok, .wraps = false})},
        {.spacing = 4});
}

// The warning sign before a failure's message, in the palette's `warn`.
View failure(const Palette& p, const std::string& message, TextAlign align) {
    // Aligned on the first baseline, so the sign stays beside the first line when a long message
    // wraps.
    return hstack(
        {symbol({.name = "exclamationmark.triangle.fill", .font = {11, Weight::regular}, .color = p.warn}),
         text({.string = message, .align = align})},
        {.spacing = 4, .alignment = Alignment::firstBaseline()});
}

} // namespace

// The callbacks are matched by position, so this order has to follow the one `UpdateActions`
// declares: check, restart, download, move.
UpdateActions UpdateActions::of(AppModel& model) {
    return {lateBound(model, &AppModel::Actions::checkForUpdates),
            lateBound(model, &AppModel::Actions::restartToUpdate),
            lateBound(model, &AppModel::Actions::downloadUpdate),
            lateBound(model, &AppModel::Actions::moveToApplications)};
}

// Progress 0 gives `minimumFill` rather than an empty bar, so some fill shows from the start.
// Larger progress takes its share of the width once that share exceeds the minimum.
double UpdateProgressBar::fillLength(double progress, double width) {
    return std::max(UpdateWords::clamped(progress) * width, minimumFill);
}

View UpdateProgressBar::body() const {
    // Target and width are copied into the lambda, so drawing doesn't depend on this value still
    // existing.
    return reader([target = UpdateWords::clamped(progress), width = width](const Environment& environment) {
        const auto p = palette(environment);
        return transition(
                   {.id = "update-progress",
                    .target = target,
                    .width = width,
                    .height = height,
                    .position =
                        [target](double from, double elapsed) {
                            // Written as a negation so that an elapsed time that is not a number
                            // also lands on the target. At exactly `slide` the target itself is
                            // returned, with no rounding left over from the division.
                            if (!(elapsed < slide))
                                return target;
                            // A straight-line slide: from 0.2 to 0.6, half of `slide` gives 0.2 +
                            // 0.4 * 0.5 = 0.4. A negative elapsed time counts as 0 and stays at
                            // the start.
                            return from + (target - from) * std::max(elapsed, 0.0) / slide;
                        },
                    .draw =
                        [width, track = p.trackOff.resolve(environment.colorScheme),
                         fill = p.primary.resolve(environment.colorScheme)](Painter& painter,
                                                                            double position) {
                            // The track goes first, because the fill is painted over it. The
                            // fill's length is worked out from the moving position, so the minimum
                            // holds during the slide too.
                            painter.fill({.kind = ShapeKind::capsule, .rect = {0, 0, width, height}}, track);
                            painter.fill({.kind = ShapeKind::capsule,
                                          .rect = {0, 0, fillLength(position, width), height}},
                                         fill);
                        }})
            .accessibilityHidden();
    });
}

View UpdateRow::body() const {
    // The row is copied into the lambda, as the view is built once the environment is known.
    return reader([row = *this](const Environment& environment) {
        const auto p = palette(environment);
        const auto& shown = row.update;
        const auto& v = shown.version;
        auto working = [&](std::string text) {
            return View(Working{std::move(text), TurningRing{p.secondaryText, 14}});
        };
        // Shared by the idle and checking states, so starting a check changes only the trailing
        // side and the subtitle stays put.
        const std::string usual = "Pelloro updates itself when a new version is out.";
        View subtitle;
        View trailing;
        // There is no default case: a state added without one here would leave the subtitle and
        // the trailing side as empty views.
        switch (shown.state) {
        case State::upToDate:
            // With no recorded check time, the current time stands in, so the text reads as if the
            // check had just been made.
            subtitle = hstack({upToDate(p), text("·"),
                               text(UpdateWords::checked(shown.checked.value_or(row.now), row.now))},
                              {.spacing = 4});
            trailing =
                smallButton("Check for Updates", row.actions.check, pelloro::ButtonStyle::Kind::secondary);
            break;
        case State::downloading:
            subtitle = text("Downloading version " + v + " in the background.");
            // A download can be under way before its progress is known; until then a turning ring
            // replaces the bar.
            if (shown.progress) {
                const auto percentage = UpdateWords::percent(*shown.progress);
                // The percentage has a minimum width of 30 and is aligned to its trailing end, so
                // the bar doesn't shift as the digits change. Bar and number are combined into one
                // accessible element, since the bar alone is hidden from assistive technologies.
                trailing = hstack({UpdateProgressBar{*shown.progress, 96},
                                   text({.string = percentage,
                                         .font = {12, Weight::medium},
                                         .color = p.secondaryText,
                                         .wraps = false})
                                       .frame({.minWidth = 30, .alignment = Alignment::trailing()})},
                                  {.spacing = 8})
                               .accessibilityLabel("Downloading, " + percentage)
                               .accessibilityCombine();
            } else {
                trailing = working("Downloading");
            }
            break;
        case State::ready:
            subtitle = text("Version " + v +
                            " is ready. It installs itself next time you’re away from your computer.");
            trailing =
                smallButton("Restart to Update", row.actions.restart, pelloro::ButtonStyle::Kind::primary);
            break;
        case State::installing:
            subtitle = text("Installing version " + v + ". Pelloro reopens in a moment.");
            trailing = working("Installing");
            break;
        case State::manual:
            subtitle = text(UpdateWords::manual(v, row.inApplications));
            // Outside Applications the row has no button and the trailing side stays empty; the
            // text changes with the same flag. `UpdateLine` offers the move itself in this case.
            if (row.inApplications)
                trailing =
                    smallButton("Download Update", row.actions.download, pelloro::ButtonStyle::Kind::primary);
            break;
        case State::failed:
            // "Try Again" starts a new check whichever step failed; it doesn't resume a download
            // or an installation.
            subtitle = failure(p, shown.message, TextAlign::leading);
            trailing = smallButton("Try Again", row.actions.check, pelloro::ButtonStyle::Kind::secondary);
            break;
        case State::idle:
            subtitle = text(usual);
            trailing =
                smallButton("Check for Updates", row.actions.check, pelloro::ButtonStyle::Kind::secondary);
            break;
        case State::checking:
            subtitle = text(usual);
            trailing = working("Checking");
            break;
        }
        return View(
            SettingsRow{.title = "Version " + row.version, .subtitle = subtitle, .trailing = trailing});
    });
}

View UpdateLine::body() const {
    return reader([line = *this](const Environment& environment) {
        const auto p = palette(environment);
        const auto& shown = line.update;
        const auto& v = shown.version;
        auto centred = [](std::string string) {
            return text({.string = std::move(string), .align = TextAlign::center});
        };
        // The ring takes the colour meant for text straight on the window background, unlike the
        // row's, which uses the plain secondary text colour.
        auto working = [&](std::string string) {
            return hstack({TurningRing{p.secondaryTextOnBackground, 12}, centred(std::move(string))},
                          {.spacing = 6});
        };
        // For states that wait on the user: a sentence above one primary button.
        auto withButton = [&](std::string string, std::string title, std::function<void()> action) {
            return vstack({centred(std::move(string)), smallButton(std::move(title), std::move(action),
                                                                   pelloro::ButtonStyle::Kind::primary)},
                          {.spacing = 10});
        };
        View content;
        switch (shown.state) {
        case State::upToDate:
            // The time of the last check is left to the help text here, where the row prints it.
            // The link lets the user check again at once.
            content = hstack({upToDate(p), text("·"), link("Check for Updates", line.actions.check)},
                             {.spacing = 6})
                          .help(UpdateWords::checked(shown.checked.value_or(line.now), line.now));
            break;
        case State::downloading:
            // The percentage is part of the sentence above the bar; without progress, the same
            // sentence stands beside a turning ring and has no number.
            if (shown.progress)
                content = vstack({centred("Downloading version " + v + ellipsis + " " +
                                          UpdateWords::percent(*shown.progress)),
                                  UpdateProgressBar{*shown.progress, 160}},
                                 {.spacing = 7});
            else
                content = working("Downloading version " + v + ellipsis);
            break;
        case State::ready:
            content = withButton("Version " + v + " is ready.", "Restart to Update", line.actions.restart);
            break;
        case State::installing:
            content = working("Installing version " + v + ellipsis);
            break;
        case State::manual:
            // One flag picks both the sentence and the action: in Applications the user downloads
            // the update, elsewhere the app has to be moved first.
            content = line.inApplications
                          ? withButton("Version " + v + " is out.", "Download Update", line.actions.download)
                          : withButton("Version " + v +
                                           " is out. It installs itself once Pelloro is in Applications.",
                                       "Move to Applications", line.actions.move);
            break;
        case State::failed:
            content =
                vstack({failure(p, shown.message, TextAlign::center), link("Try Again", line.actions.check)},
                       {.spacing = 5});
            break;
        case State::idle:
            content = link("Check for Updates", line.actions.check);
            break;
        case State::checking:
            // The first literal is made a `std::string` because two C strings can't be joined with
            // `+`.
            content = working(std::string("Checking for updates") + ellipsis);
            break;
        }
        // Set once on the whole line, as defaults for the texts that name no font or colour of
        // their own, such as the centred sentences.
        return content.font({12, Weight::regular}).foreground(p.secondaryTextOnBackground);
    });
}

} // namespace pelloro
