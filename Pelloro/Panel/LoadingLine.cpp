/*
 * Works out a loading line's look from plain values and the time passed in, keeping no state of
 * its own. The line stores only its phase, when that phase began and the progress it finishes
 * from; at() derives each frame from these, finish() uses at() to find its starting point, and
 * restsAt() and changed() tell a caller how long and where to redraw.
 */
#include "Pelloro/Panel/LoadingLine.h"

#include "Pelloro/Theme/Easing.h"

#include <algorithm>
#include <cmath>

namespace pelloro {

namespace {

// A zero duration, which reduced motion passes for the creep, counts as complete and avoids
// dividing by zero. Clamping holds early and late times at the ends.
double fraction(Seconds elapsed, Seconds duration) {
    if (duration <= Seconds(0))
        return 1;
    return std::clamp(elapsed / duration, 0.0, 1.0);
}

} // namespace

LoadingLine LoadingLine::start(Seconds now) {
    return {Phase::loading, now, startProgress};
}

LoadingLine LoadingLine::finish(const LoadingLine& line, Seconds now, bool reduceMotion) {
    if (line.phase == Phase::hidden)
        return line;
    // The position is read under the old phase, so the run begins where the line was drawn: a
    // finish under reduced motion starts from 0.85.
    return {Phase::finishing, now, at(line, now, reduceMotion).progress};
}

LoadingLine::Frame LoadingLine::at(const LoadingLine& line, Seconds now, bool reduceMotion) {
    const Seconds elapsed = now - line.since;
    switch (line.phase) {
    case Phase::hidden:
        return {0, 0};
    case Phase::loading: {
        const Seconds duration = reduceMotion ? Seconds(0) : creep;
        return {startProgress + (creepTo - startProgress) * easeOut(fraction(elapsed, duration)), 1};
    }
    case Phase::finishing:
        // Both curves share one clock. Until fadeDelay has passed the fade's fraction is clamped
        // to 0, so opacity stays 1; all is over at 0.45 seconds.
        return {line.from + (1 - line.from) * easeOut(fraction(elapsed, run)),
                1 - easeInCurve(fraction(elapsed - fadeDelay, fade))};
    }
    return {};
}

std::optional<Seconds> LoadingLine::restsAt(const LoadingLine& line, Seconds now, bool reduceMotion) {
    Seconds end{};
    switch (line.phase) {
    case Phase::hidden:
        return std::nullopt;
    case Phase::loading:
        end = line.since + (reduceMotion ? Seconds(0) : creep);
        break;
    case Phase::finishing:
        end = line.since + std::max(run, fadeDelay + fade);
        break;
    }
    return end > now ? std::optional<Seconds>(end) : std::nullopt;
}

std::optional<view::Rect> LoadingLine::changed(Frame was, Frame is, double width, double height) {
    auto length = [width](Frame frame) {
        return frame.opacity > 0 && frame.progress > 0 ? width * frame.progress : 0.0;
    };
    const double before = length(was), after = length(is);
    if (was.opacity != is.opacity) {
        // A new opacity alters every drawn point, so the longer line is covered.
        const double longer = std::max(before, after);
        return longer > 0 ? std::optional<view::Rect>({0, 0, longer, height}) : std::nullopt;
    }
    if (before == after)
        return std::nullopt;
    // At width 400, going from 0.5 to 0.6 gives x 200 and width 40.
    return view::Rect{std::min(before, after), 0, std::abs(after - before), height};
}

} // namespace pelloro
