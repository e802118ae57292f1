// The global shortcut on X11: a passive key grab on the root window.
//
// The grab is made on a connection of its own, so it lives and dies with this object and never disturbs
// the toolkit's connection. Its events are read from the default GLib main context, so `onPress` runs on
// the main thread.
//
//   X11HotKey hotKey;                           // $DISPLAY; X11HotKey(":1") for another server
//   hotKey.onPress = [](UserTime press) { ... };
//   if (auto failure = hotKey.registerShortcut(Shortcut::standard)) ...
//
// X grabs match the modifier state exactly, and Caps Lock and Num Lock are modifiers there, so the key
// is grabbed once for every combination of those two; a press counts whatever locks are on. When
// another client already grabs any of those combinations the server answers BadAccess: that is `taken`.
// The key is found on the keyboard map when registering and again whenever the map changes, so a
// layout switch that moves the key moves the grab with it.
//
// Holding the keys counts as one press: the key's repeats are left out until it is let go.
//
// Without an X display (a Wayland session with no XWayland) registration fails with `refused` and the
// status `noDisplay`; nothing else happens.
//
// Threading: main thread only.
#pragma once

#include "Platform/HotKey.h"
#include "Platform/Linux/Ownership.h"

#include <optional>
#include <string>
#include <vector>

namespace pelloro {

class X11HotKey final : public HotKey {
public:
    // `displayName` none means $DISPLAY. The connection is opened here and, failing that, again on each
    // registration.
    explicit X11HotKey(std::optional<std::string> displayName = std::nullopt);
    ~X11HotKey() override;

    X11HotKey(const X11HotKey&) = delete;
    X11HotKey& operator=(const X11HotKey&) = delete;

    [[nodiscard]] std::optional<Failure> registerShortcut(const Shortcut& shortcut) override;
    void unregister() override;
    std::optional<Shortcut> current() const override { return current_; }

private:
    struct Grab {
        unsigned keycode = 0;
        unsigned modifiers = 0;
        unsigned numLock = 0;           // Num Lock's modifier bit on this server, 0 when it has none
        std::vector<unsigned> variants; // `modifiers` with each combination of the lock keys
        // The key is held since a press that counted: the presses that follow are its repeats.
        bool down = false;
    };

    // The source that reads the display's events.
    struct Events;

    std::optional<Failure> connect();
    std::optional<Failure> grab(const Shortcut& shortcut);
    void ungrab();
    unsigned numLockMask() const;
    void readEvents();
    void keyboardMapChanged();

    std::optional<std::string> displayName_;
    // The source reads from the display, so it goes first.
    XDisplayPtr display_;
    Source source_;
    std::optional<Grab> grab_;
    std::optional<Shortcut> current_;
    // Tells `readEvents` whether `onPress` destroyed this object.
    WeakPtrFactory<X11HotKey> weak_{this};
};

} // namespace pelloro
