// `KeyCatcher` on GTK: a handler on the "event" signal of each of the app's windows, which GTK emits
// before the window's own key handling (its focus widget, mnemonics, accelerators, key bindings), so a
// caught key is seen by nothing else in the window.
//
// A catch covers the windows that exist when it starts: the recorder starts one in its own window,
// and a window made while it records is not one the user is typing into. Keys are named by the X key
// that was pressed, read against the keyboard map of the moment (`X11Keymap::appKeyCode`), so the
// shortcut recorded is the key the hot key will grab, on whatever layout. The modifiers held are worked
// out after each event: GDK's state is the state before it, so the pressed or released modifier key
// itself is added or taken away.
//
// Main thread only, after GTK is initialised.
#pragma once

#include "Platform/KeyCatcher.h"

#include <cstdint>
#include <functional>
#include <gtk/gtk.h>
#include <optional>

namespace pelloro {

class GtkKeyCatcher final : public KeyCatcher {
public:
    Subscription catchKeys(std::function<void(const KeyStroke&)> handler) override;

    // The modifier a key stands for; none for a key that is not a modifier (AltGr and Caps Lock are
    // none too: they change what keys type, not which shortcut is meant).
    static std::optional<Shortcut::Modifiers> modifierOf(guint keyval);
    // The modifiers held after a key event with `state` (before it) of `keyval`, pressed or released.
    static Shortcut::Modifiers heldAfter(guint state, guint keyval, bool pressed);
    // What the catch hears of a key event: none for the release of an ordinary key. `appKeyCode` names
    // the X key (the event's hardware key code) as the app's key code.
    static std::optional<KeyStroke>
    translate(const GdkEventKey& event,
              const std::function<std::optional<std::uint16_t>(unsigned)>& appKeyCode);
};

} // namespace pelloro
