// The app's one global keyboard shortcut, held by the desktop for this process.
//
// The shortcut controller owns one `HotKey` and keeps at most one shortcut registered on it: registering
// a new one first lets go of the old. A press of the registered keys, whichever window has the focus,
// calls `onPress` with the press's moment: its instant and the window system's time of the key event,
// which the panel shows itself with so that the window manager gives it the focus.
//
//   hotKey.onPress = [&](UserTime press) { panel.toggle("shortcut", press); };
//   if (auto failure = hotKey.registerShortcut(Shortcut::standard))
//       model.shortcutTaken = refusal(*failure, shortcut);
//
// Registration fails in two ways the user is told apart: another program already holds exactly these
// keys (`taken`), or the desktop will not give them to us at all (`refused`, with a status for the
// report and a message for the log). A failed registration leaves nothing registered.
//
// Where the desktop owns the keys (its shortcut portal), registering only asks: `answersLater` is true,
// `registerShortcut` answers none at once, and the desktop's answer comes to `onBound` later. The
// desktop may bind other keys than the ones asked for, or none, and may change them later by itself;
// each of those comes to `onBound` too, with the desktop's own words for the keys.
//
// Threading: main thread only; `onPress` runs on the main thread. Tests use tests/Fakes/FakeHotKey.h.
#pragma once

#include "PelloroCore/Shortcut.h"
#include "Platform/UserTime.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace pelloro {

class HotKey {
public:
    struct Failure {
        enum class Kind { taken, refused };

        Kind kind = Kind::refused;
        // For `refused`: the window system's error code, or one of the negative codes below when it
        // never got to answer. 0 for `taken`.
        std::int32_t status = 0;
        // What happened, in words for the log; never shown to the user as it is.
        std::string message;

        friend bool operator==(const Failure&, const Failure&) = default;
    };

    // `refused` statuses for failures found before the window system was asked.
    static constexpr std::int32_t noDisplay = -1;  // no X display to grab on (e.g. Wayland without XWayland)
    static constexpr std::int32_t noKey = -2;      // no key on the current keyboard for the key code
    static constexpr std::int32_t unknownKey = -3; // a key code the app has no keysym for
    // Where the desktop owns the keys.
    static constexpr std::int32_t noGlobalShortcuts = -4; // a session where apps get no global shortcut
    static constexpr std::int32_t declined = -5;          // the user declined the desktop's request
    static constexpr std::int32_t notBound = -6;          // the desktop answered without binding it
    static constexpr std::int32_t desktopFailed = -7;     // the desktop's service failed to answer

    // What the desktop bound, when it answers later: the keys in its own words ("Ctrl+Super+M"; none
    // when it gives none), or why nothing is bound.
    struct Binding {
        std::optional<std::string> trigger;
        std::optional<Failure> failure;

        friend bool operator==(const Binding&, const Binding&) = default;
    };

    virtual ~HotKey() = default;

    // Registers `shortcut` in place of any registered before. None on success, else why not; after a
    // failure nothing is registered.
    [[nodiscard]] virtual std::optional<Failure> registerShortcut(const Shortcut& shortcut) = 0;
    // Lets go of the registered shortcut, if any.
    virtual void unregister() = 0;
    // The shortcut registered now; none when nothing is.
    virtual std::optional<Shortcut> current() const = 0;
    // The desktop answers registrations later, through `onBound`.
    virtual bool answersLater() const { return false; }

    // Called on every press of the registered shortcut, with the instant of the press on the main
    // queue's clock (`MainQueue::now`) and the X server's time of the key event. Does nothing until
    // the owner sets it.
    std::function<void(UserTime press)> onPress;
    // The desktop's answer to a registration, or its own change of the keys; only where `answersLater`.
    std::function<void(Binding binding)> onBound;
};

} // namespace pelloro
