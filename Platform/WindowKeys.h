// What the keys that the inbox's windows take for themselves mean: the panel and the full-screen window
// turn Esc and Ctrl+W into a cancel or a close, and F11 or the View menu's Ctrl+Super+F into a request
// for (or out of) full screen.
//
// A window looks at each key twice: `before` the page sees it (Ctrl+W and the full-screen keys, which
// the window keeps for itself), and `after`, when the page left it unhandled (Esc, which a page may
// use first to close its own pop-ups).
//
//   switch (WindowKeys::command({.key = "w", .control = true}, WindowKeys::Phase::before)) ...
//
// A pure function; any thread.
#pragma once

#include <string>

namespace pelloro::WindowKeys {

struct Press {
    // The key's name in lower case as the keyboard map gives it ("escape", "f11", "w"), without the
    // effect of Shift or Caps Lock.
    std::string key;
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool super = false;
    bool capsLock = false;
    // Num Lock and the other lock keys are not modifiers here: a key counts whatever they are.
};

enum class Phase { before, after };

enum class Command {
    none,
    // Esc.
    cancel,
    // Ctrl+W, exactly: with no other modifier and Caps Lock off.
    close,
    // F11 (with no modifier), or exactly Ctrl+Super+F.
    fullScreen,
};

Command command(const Press& press, Phase phase);

} // namespace pelloro::WindowKeys
