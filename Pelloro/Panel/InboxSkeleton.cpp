/*
 * Draws a placeholder for an inbox page, grey bars and circles in a list with a side column when
 * there is room, and sweeps a band of light across it. `layout` works out the shapes from the
 * room's size alone, in painting order, and `body` paints them on a canvas with the band on top.
 * The painting and `bandChange`, which tells the canvas what to redraw, both find the band through
 * `phase` and `band`; if they used different sums, parts of an old band would stay on screen.
 */
#include "Pelloro/Panel/InboxSkeleton.h"

#include "Pelloro/Theme/Easing.h"
#include "Pelloro/Theme/Palette.h"

#include <algorithm>
#include <array>

namespace pelloro {

using namespace view;

namespace {

constexpr double barHeight = 12;
constexpr double barRadius = 6;

// One placeholder bar: `fraction` of the width offered, at the leading edge.
InboxSkeleton::Piece bar(double x, double y, double offered, double fraction, double height, double radius,
                         Rgba color) {
    return {{.kind = ShapeKind::roundedRectangle,
             .rect = {x, y, offered * fraction, height},
             .cornerRadius = radius},
            color};
}

void addSide(std::vector<InboxSkeleton::Piece>& pieces, double height) {
    const Palette& panel = Palette::panel();
    constexpr double padX = 14, padY = 20, spacing = 14;
    const double offered = InboxSkeleton::sideWidth - 2 * padX;
    pieces.push_back({{.rect = {0, 0, InboxSkeleton::sideWidth, height}}, panel.background.light});
    // The hairline takes the last unit inside the column and is added after the background, which
    // would otherwise cover it.
    pieces.push_back({{.rect = {InboxSkeleton::sideWidth - 1, 0, 1, height}}, panel.hairline.light});

    double y = padY;
    // Adds a bar and moves `y` to the next one's top. From 20, the first bar leaves `y` at 60 and
    // the second, with 8 extra below, at 116; five bars at 26 apiece bring it to 246, and the
    // wider gap puts the second group at 276. Bars aren't checked against the height, so in a low
    // room they run past the bottom.
    auto add = [&](double fraction, double barHigh, double radius, double extraBelow = 0) {
        pieces.push_back(bar(padX, y, offered, fraction, barHigh, radius, InboxSkeleton::tintedBar));
        y += barHigh + extraBelow + spacing;
    };
    add(0.7, 26, 8);
    add(1.0, 34, 10, 8);
    for (double fraction : {0.6, 0.45, 0.4, 0.5, 0.42})
        add(fraction, barHeight, barRadius);
    y += 16 + spacing;
    for (double fraction : {0.55, 0.48, 0.44})
        add(fraction, barHeight, barRadius);
}

void addList(std::vector<InboxSkeleton::Piece>& pieces, double x0, double width, bool narrow) {
    constexpr double padX = 28, padY = 34, spacing = 26;
    constexpr double avatarSize = 36, rowSpacing = 14, lineSpacing = 9, linesTop = 2;
    struct Row {
        double a, b, c;
    };
    constexpr std::array<Row, 6> rows{{{0.34, 0.62, 0.80},
                                       {0.28, 0.70, 0.74},
                                       {0.40, 0.55, 0.84},
                                       {0.30, 0.66, 0.70},
                                       {0.36, 0.58, 0.78},
                                       {0.32, 0.60, 0.76}}};
    // Held at 0 because a room narrower than the two paddings, 56 together, would give bars of
    // negative width.
    const double inner = std::max(0.0, width - 2 * padX);
    const double left = x0 + padX;
    double y = padY;
    // The heading takes a larger share of a narrow list, which has less width to divide.
    pieces.push_back(bar(left, y, inner, narrow ? 0.4 : 0.22, 22, 8, InboxSkeleton::plainBar));
    y += 22 + spacing;

    const double linesLeft = left + avatarSize + rowSpacing;
    const double linesWidth = std::max(0.0, inner - avatarSize - rowSpacing);
    // The taller of the avatar (36) and the three lines (2 + 36 + 18 = 56), so 56. With the
    // spacing, rows start 82 apart: the first at 82, the sixth at 492.
    constexpr double rowHeight = std::max(avatarSize, linesTop + 3 * barHeight + 2 * lineSpacing);
    Rgba faded = InboxSkeleton::plainBar;
    faded.alpha *= 0.7;
    for (const Row& row : rows) {
        pieces.push_back(
            {{.kind = ShapeKind::circle, .rect = {left, y, avatarSize, avatarSize}}, InboxSkeleton::avatar});
        double lineY = y + linesTop;
        for (auto [fraction, color] : {std::pair{row.a, InboxSkeleton::plainBar},
                                       std::pair{row.b, InboxSkeleton::plainBar}, std::pair{row.c, faded}}) {
            pieces.push_back(bar(linesLeft, lineY, linesWidth, fraction, barHeight, barRadius, color));
            lineY += barHeight + lineSpacing;
        }
        y += rowHeight + spacing;
    }
}

} // namespace

// Pieces are painted in the order they are added, so the background has to come first. A width of
// exactly `wideFrom` already gets the side column, and the list then starts at its right edge.
std::vector<InboxSkeleton::Piece> InboxSkeleton::layout(double width, double height) {
    std::vector<Piece> pieces;
    pieces.push_back({{.rect = {0, 0, width, height}}, background});
    const bool wide = width >= wideFrom;
    if (wide)
        addSide(pieces, height);
    const double listLeft = wide ? sideWidth : 0;
    addList(pieces, listLeft, width - listLeft, !wide);
    return pieces;
}

// Stretches the cycle's progress to run from -1 to 1: 0 gives -1, a half gives 0.
double InboxSkeleton::phase(double elapsed) {
    return -1 + 2 * cycleProgress(elapsed, period);
}

// The band is 0.4 of the width and centred on 1.4 × `phase` × width. In a room 1000 wide it spans
// -1600 to -1200 at phase -1, -200 to 200 at 0 and 1200 to 1600 at 1. Both ends lie out of sight,
// so the jump back to the start doesn't show.
Rect InboxSkeleton::band(double width, double height, double phase) {
    return {width * 1.4 * phase - 0.2 * width, 0, 0.4 * width, height};
}

std::optional<Rect> InboxSkeleton::bandChange(Rect room, double before, double now) {
    const Rect was = band(room.width, room.height, phase(before));
    const Rect is = band(room.width, room.height, phase(now));
    auto inRoom = [&room](Rect r) -> std::optional<Rect> {
        const double left = std::max(r.x, room.x), right = std::min(r.x + r.width, room.x + room.width);
        const double top = std::max(r.y, room.y), bottom = std::min(r.y + r.height, room.y + room.height);
        if (right <= left || bottom <= top)
            return std::nullopt;
        return Rect{left, top, right - left, bottom - top};
    };
    const auto a = inRoom(was), b = inRoom(is);
    // With the band in the room at just one of the two times, that part is enough; with neither,
    // the result is none and nothing needs redrawing.
    if (!a || !b)
        return a ? a : b;
    const double left = std::min(a->x, b->x), top = std::min(a->y, b->y);
    // Covers the old place, to wipe it, and the new one, to paint it. In a room 1000 wide, going
    // from phase 0 to 0.1 moves the clipped band from 0–200 to 0–340, so 0–340 is redrawn.
    return Rect{left, top, std::max(a->x + a->width, b->x + b->width) - left,
                std::max(a->y + a->height, b->y + b->height) - top};
}

std::vector<GradientStop> InboxSkeleton::bandStops() {
    // White throughout, with only the alpha changing, so the light fades out at both edges of the
    // band instead of ending in a hard line.
    return {{0, Rgba{1, 1, 1, 0}}, {0.5, Rgba{1, 1, 1, 0.55}}, {1, Rgba{1, 1, 1, 0}}};
}

View InboxSkeleton::body() const {
    return reader([](const Environment& environment) {
               const bool sweeps = !environment.reduceMotion;
               return canvas({.width = infinity,
                              .height = infinity,
                              .animates = sweeps,
                              .draw =
                                  [sweeps](Painter& painter, double elapsed) {
                                      // Read on each draw, so the shapes follow a change of size.
                                      const Rect room = painter.bounds();
                                      for (const Piece& piece : layout(room.width, room.height))
                                          painter.fill(piece.outline, piece.color);
                                      // Without motion the band stays where it starts, out of sight.
                                      if (sweeps)
                                          painter.fillGradient(band(room.width, room.height, phase(elapsed)),
                                                               bandStops(), Blend::add);
                                  },
                              // The picture under the band never changes: only the band's path is redrawn.
                              .changes = bandChange});
           })
        .accessibilityLabel(label);
}

} // namespace pelloro
