// The strip's 2-point loading line: while the page loads it appears at 6 % of the width and creeps
// towards 85 % over four seconds; when the load ends it runs to the full width in 0.2 seconds and, after
// a 0.2-second pause, fades out over 0.25 seconds. With reduced motion it jumps to 85 % at once.
//
// A load that starts again while the line fades starts it over at 6 %, fully visible.
//
//   line = LoadingLine::start(queue.now());
//   line = LoadingLine::finish(line, queue.now());
//   auto frame = LoadingLine::at(line, queue.now(), reduceMotion);  // what to draw now
//
// Pure values and functions on the main queue's clock.
#pragma once

#include "Platform/MainQueue.h"
#include "Platform/View/View.h"

#include <optional>

namespace pelloro {

struct LoadingLine {
    enum class Phase { hidden, loading, finishing };

    // What the line shows at one moment.
    struct Frame {
        // Its width as a fraction of the strip's.
        double progress = 0;
        double opacity = 0;
        bool operator==(const Frame&) const = default;
    };

    static constexpr double startProgress = 0.06;
    static constexpr double creepTo = 0.85;
    static constexpr Seconds creep{4};
    static constexpr Seconds run{0.2};
    static constexpr Seconds fadeDelay{0.2};
    static constexpr Seconds fade{0.25};

    Phase phase = Phase::hidden;
    // When the phase began.
    Seconds since{};
    // Where the line stood when it began to finish.
    double from = 0;

    bool operator==(const LoadingLine&) const = default;

    static LoadingLine start(Seconds now);
    // The load ended: from wherever the line stands at `now`. A hidden line stays hidden.
    static LoadingLine finish(const LoadingLine& line, Seconds now, bool reduceMotion = false);
    static Frame at(const LoadingLine& line, Seconds now, bool reduceMotion);
    // When the line stops moving (it rests at 85 % or has faded out); none when it is at rest already.
    static std::optional<Seconds> restsAt(const LoadingLine& line, Seconds now, bool reduceMotion);
    // The part of a strip `width` by `height` that differs between drawing `was` and drawing `is`:
    // the stretch between the two ends while only the width moves, the longer line when the opacity
    // changes, none when they look the same.
    static std::optional<view::Rect> changed(Frame was, Frame is, double width, double height);
};

} // namespace pelloro
