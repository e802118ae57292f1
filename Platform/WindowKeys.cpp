/*
 * Maps a key press to a window command without keeping state: the phase selects the rules, and the
 * modifiers are compared as one set, so an extra one held rules a shortcut out.
 */
#include "Platform/WindowKeys.h"

namespace pelloro::WindowKeys {

namespace {

struct Held {
    bool control, shift, alt, super, capsLock;
    bool operator==(const Held&) const = default;
};

Held held(const Press& press) {
    return {press.control, press.shift, press.alt, press.super, press.capsLock};
}

} // namespace

Command command(const Press& press, Phase phase) {
    const Held modifiers = held(press);
    // Shift and Caps Lock are not tested, so Shift+Esc still cancels.
    if (phase == Phase::after)
        return press.key == "escape" && !press.control && !press.alt && !press.super ? Command::cancel
                                                                                     : Command::none;
    if (press.key == "w" && modifiers == Held{true, false, false, false, false})
        return Command::close;
    // Comparing Caps Lock with itself lets it be on or off.
    if (press.key == "f11" && modifiers == Held{false, false, false, false, modifiers.capsLock})
        return Command::fullScreen;
    if (press.key == "f" && modifiers == Held{true, false, false, true, false})
        return Command::fullScreen;
    return Command::none;
}

} // namespace pelloro::WindowKeys
