/*
 * Builds the layer over the page from a snapshot of the model. PageOverlay::screen() gathers the
 * page state, reload flag, retry time, error and click handlers into a PageOverlayView, whose
 * body() picks a picture by page state. The offline and failed pictures fill in the same
 * MessageScreen and differ in symbol, words, buttons and status. Since the snapshot holds the time
 * it was taken, the count-down moves on only when a new one is built.
 */
#include "Pelloro/Panel/PageOverlay.h"

#include "Pelloro/Panel/InboxSkeleton.h"
#include "Pelloro/Panel/PageName.h"
#include "Pelloro/Theme/ButtonStyle.h"
#include "Pelloro/Theme/LiveDot.h"
#include "Pelloro/Theme/TurningRing.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace pelloro {

using namespace view;

namespace {

using Kind = pelloro::ButtonStyle::Kind;
using Size = pelloro::ButtonStyle::Size;
using Style = pelloro::ButtonStyle;

// The status marks and text: sRGB (94, 90, 82), the panel palette's text on its background.
const Color markColor = Color::fixed(Rgba::bytes(94, 90, 82));
const Color detailColor = Color::fixed(Rgba::bytes(138, 133, 123));

// The one-line status under the buttons: a mark, when there is one, and its text; one element for
// assistive technologies.
View statusLine(std::optional<View> mark, std::string label, const Palette& palette) {
    std::vector<View> children;
    if (mark)
        children.push_back(*mark);
    children.push_back(
        text({.string = std::move(label), .font = {12.5}, .color = palette.secondaryTextOnBackground}));
    return hstack(std::move(children), {.spacing = 8}).accessibilityCombine();
}

View turningStatus(std::string label, const Palette& palette) {
    return statusLine(View(TurningRing{markColor, 14}), std::move(label), palette);
}

// The layout shared by the offline and failed screens, a centred column of symbol, title, lines,
// buttons, status and detail. The buttons come ready-made, so this type knows nothing of actions
// or of the reload.
struct MessageScreen {
    std::string symbol;
    std::string title;
    std::vector<std::string> lines;
    std::optional<std::string> detail;
    View buttons;
    std::optional<View> status;
    const Palette& palette;

    View body() const {
        std::vector<View> column;
        column.push_back(symbolTile());
        column.push_back(text({.string = title,
                               .font = {20, Weight::semibold},
                               .color = palette.text,
                               .tracking = -0.3,
                               .align = TextAlign::center})
                             .padding({0, 0, 8, 0}));
        for (const auto& line : lines)
            column.push_back(text({.string = line,
                                   .font = {13.5},
                                   .color = palette.secondaryTextOnBackground,
                                   .wraps = true,
                                   .align = TextAlign::center})
                                 .padding({0, 0, 3, 0}));
        column.push_back(buttons.padding({16, 0, 0, 0}));
        // This row is added even without a status, as an empty view at least 18 high, so the
        // column keeps a place for it and the detail below need not jump by a whole row when a
        // status comes or goes.
        column.push_back((status ? *status : View()).frame({.minHeight = 18}).padding({20, 0, 0, 0}));
        if (detail)
            column.push_back(text({.string = *detail,
                                   .font = {11.5},
                                   .color = detailColor,
                                   .wraps = true,
                                   .align = TextAlign::center,
                                   .selectable = true})
                                 .padding({14, 0, 0, 0}));
        const View content = vstack(std::move(column)).padding(32).frame({.maxWidth = 400});
        return zstack({shape({.fill = palette.background}), content});
    }

    View symbolTile() const {
        return view::symbol({.name = symbol, .font = {20}, .color = palette.secondaryTextOnBackground})
            .frame(52, 52)
            .background(shape({.kind = ShapeKind::roundedRectangle,
                               .cornerRadius = 14,
                               .fill = palette.card,
                               .stroke = palette.hairline,
                               .strokeWidth = 1}))
            .padding({0, 0, 18, 0});
    }
};

View tryAgainButton(const PageOverlayView& screen, Kind kind) {
    return button(text("Try Again"), screen.tryAgain, Style{kind, Size::regular});
}

View offline(const PageOverlayView& screen) {
    const Palette& palette = screen.palette;
    // The screen stays the same while a reload runs except for its status, which changes from the
    // waiting dot to the turning ring.
    return MessageScreen{
        .symbol = "wifi.slash",
        .title = "You’re offline",
        .lines = {"Pelloro needs an internet connection to show your mail.",
                  "Your inbox opens by itself once your computer is back online."},
        .detail = std::nullopt,
        .buttons = tryAgainButton(screen, Kind::secondary),
        .status = screen.working
                      ? turningStatus("Back online. Opening your inbox…", palette)
                      : statusLine(View(LiveDot{markColor, true}), "Waiting for a connection", palette),
        .palette = palette,
    };
}

// The status has three cases, and their order matters: a running reload hides the count-down even
// if a retry time is still set, a retry time alone shows the count-down, and with neither the
// status stays empty. PageOverlayView::counting() repeats the count-down's condition and must
// change along with it.
View failed(const PageOverlayView& screen) {
    const Palette& palette = screen.palette;
    std::optional<View> status;
    if (screen.working)
        status = turningStatus("Trying again…", palette);
    else if (screen.nextRetry)
        status = statusLine(std::nullopt, PageOverlayView::countdown(*screen.nextRetry, screen.now), palette);
    // Only Try Again is disabled during a reload; Open in Browser can still be clicked.
    const View buttons = hstack(
        {tryAgainButton(screen, Kind::primary).disabled(screen.working),
         button(hstack({symbol({.name = "arrow.up.right.square"}), text("Open in Browser")}, {.spacing = 5}),
                screen.openInBrowser, Style{Kind::secondary, Size::regular})},
        {.spacing = 8});
    return MessageScreen{
        .symbol = "arrow.clockwise",
        .title = "Pelloro didn’t load",
        .lines = {screen.page.message},
        .detail = screen.detail,
        .buttons = buttons,
        .status = status,
        .palette = palette,
    };
}

} // namespace

std::string PageOverlayView::countdown(Date nextRetry, Date now) {
    const double left = std::chrono::duration<double>(nextRetry - now).count();
    // Rounding up keeps a number on screen until its second has fully passed: 4.2 seconds left
    // reads 5, and 0.3 reads 1. The lower bound covers a retry that is due or overdue, so -3 also
    // reads 1, with the singular "second".
    const long long seconds = std::max(1LL, static_cast<long long>(std::ceil(left)));
    // 32 bytes hold any 64-bit number with its sign and terminator, at most 21.
    char number[32];
    std::snprintf(number, sizeof number, "%lld", seconds);
    return std::string("Trying again by itself in ") + number + " second" + (seconds == 1 ? "" : "s");
}

// True just when failed() would draw the count-down. A retry time left over while the page is
// loading, ready or offline doesn't count, so an owner that ticks on this has no reason to redraw
// then.
bool PageOverlayView::counting() const {
    return page.state == AppModel::Page::State::failed && !working && nextRetry.has_value();
}

View PageOverlayView::body() const {
    View content;
    switch (page.state) {
    case AppModel::Page::State::loading:
        content = InboxSkeleton{};
        break;
    case AppModel::Page::State::ready:
        content = shape({.fill = Color::clear()});
        break;
    case AppModel::Page::State::offline:
        content = offline(*this);
        break;
    case AppModel::Page::State::failed:
        content = failed(*this);
        break;
    }
    return withPalette(content, palette).colorScheme(ColorScheme::light);
}

PageOverlayView PageOverlay::screen() const {
    AppModel& model = model_;
    Reporter& reporter = reporter_;
    // Each click reports the page state it was made on, then runs the action as the table holds it now.
    auto reportThen = [&model, &reporter](std::string name, std::string property,
                                          std::function<void()> AppModel::Actions::*action) {
        // The handler owns its copies of the name and property but refers to the model and the
        // reporter, so both must outlive any screen that holds it. It doesn't refer to this
        // PageOverlay. The page state is read inside, at the click, because it may have changed
        // since the screen was built.
        return [&model, &reporter, name = std::move(name), property = std::move(property), action] {
            reporter.step(name, {{property, pageName(model.page.get())}});
            // The action is copied out before it is called, so the running function stays alive
            // even if the action replaces the model's table. The report comes first, so it names
            // the state before the action can change it.
            auto run = model.actions.get().*action;
            run();
        };
    };
    // The values are read together in one call, so a screen doesn't follow later model changes;
    // the owner has to ask for another. The time comes from the wall clock because the retry time
    // it is subtracted from is a Date.
    return {
        .page = model.page.get(),
        .working = model.reloading.get(),
        .nextRetry = model.nextRetry.get(),
        .detail = model.loadError.get(),
        .tryAgain = reportThen("try again", "screen", &AppModel::Actions::reload),
        .openInBrowser = reportThen("opened in browser", "from", &AppModel::Actions::openInBrowser),
        .palette = Palette::panel(),
        .now = queue_.wallNow(),
    };
}

} // namespace pelloro
