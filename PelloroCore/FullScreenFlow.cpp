/*
 * Moves one value through floating, entering, full screen and leaving, and turns down requests
 * that arrive in the wrong mode. `enter` and `leave` record who asked and whether the panel
 * returns; the methods that report an outcome read that record and then clear it. The attempt
 * count sits beside it, so a retry continues the same request.
 */
#include "PelloroCore/FullScreenFlow.h"

#include <utility>

namespace pelloro {

std::string_view FullScreenFlow::rawValue(Mode mode) {
    switch (mode) {
    case Mode::floating:
        return "floating";
    case Mode::entering:
        return "entering";
    case Mode::fullScreen:
        return "fullScreen";
    case Mode::leaving:
        return "leaving";
    }
    return "floating";
}

std::optional<FullScreenFlow::Mode> FullScreenFlow::modeFrom(std::string_view rawValue) {
    for (auto candidate : {Mode::floating, Mode::entering, Mode::fullScreen, Mode::leaving})
        if (FullScreenFlow::rawValue(candidate) == rawValue)
            return candidate;
    return std::nullopt;
}

FullScreenFlow::Summon FullScreenFlow::summon() const {
    switch (mode) {
    case Mode::floating:
        return Summon::panel;
    case Mode::fullScreen:
        return Summon::fullScreenSpace;
    case Mode::entering:
    case Mode::leaving:
        return Summon::wait;
    }
    return Summon::wait;
}

bool FullScreenFlow::enter(std::string newSource) {
    if (mode != Mode::floating)
        return false;
    mode = Mode::entering;
    source = std::move(newSource);
    panelAfter = true;
    attempt = 1;
    return true;
}

std::string FullScreenFlow::didEnter() {
    // Read before the reset below, after which the answer would be "unknown".
    auto previous = previousSource();
    mode = Mode::fullScreen;
    attempt = 0;
    source.reset();
    return previous;
}

FullScreenFlow::Refusal FullScreenFlow::failedToEnter(bool retry) {
    Refusal refusal{previousSource(), attempt, false};
    // The first failure reports attempt 1, raises the count to 2 and stays in entering with its
    // source kept; the second reports 2 and falls back to floating.
    if (retry && mode == Mode::entering && attempt < attempts) {
        ++attempt;
        refusal.retry = true;
        return refusal;
    }
    // Giving up keeps panelAfter: the panel comes back as it would after a normal exit.
    mode = Mode::floating;
    attempt = 0;
    source.reset();
    return refusal;
}

bool FullScreenFlow::leave(std::string newSource, bool showPanel) {
    if (mode != Mode::fullScreen)
        return false;
    mode = Mode::leaving;
    source = std::move(newSource);
    panelAfter = showPanel;
    return true;
}

void FullScreenFlow::willLeave(std::string newSource) {
    // After `leave` the mode is already leaving, so this return also preserves the `panelAfter`
    // that the request chose.
    if (mode != Mode::fullScreen)
        return;
    mode = Mode::leaving;
    source = std::move(newSource);
    panelAfter = true;
}

FullScreenFlow::Left FullScreenFlow::didLeave() {
    Left left{previousSource(), panelAfter};
    mode = Mode::floating;
    source.reset();
    // Restores the default, so one exit's refusal of the panel does not carry over to the next.
    panelAfter = true;
    return left;
}

std::string FullScreenFlow::failedToLeave() {
    auto previous = previousSource();
    // Back in full screen, so a later `leave` is accepted again.
    mode = Mode::fullScreen;
    source.reset();
    panelAfter = true;
    return previous;
}

std::string FullScreenFlow::toggleSource(bool keyPress, bool menuItem) {
    if (keyPress)
        return "keyboard";
    if (menuItem)
        return "menu";
    return "green button";
}

} // namespace pelloro
