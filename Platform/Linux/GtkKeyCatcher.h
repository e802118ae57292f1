// `KeyCatcher` on GTK: a handler on the "event" signal of each of the app's windows, which GTK emits
// before the window's own key handling (its focus widget, mnemonics, accelerators, key bindings), so a
// caught key is seen by nothing else in the window.
//
// A catch covers the windows that exist when it starts: the recorder starts one in its own window,
// and a window made while it records is not one the user is typing into. Keys are named by the key
// that was pressed, read through GDK's keyboard map of the moment on whatever backend (`appKeyCode`),
// the way the hot key finds the key for a code, so the shortcut recorded is the key the hot key will
// grab, on whatever layout. Escape is known by the key value it types. The modifiers held are worked
// out after each event: GDK's state is the state before it, so the pressed or released modifier key
// itself is added or taken away.
//
// On X11 a key another program grabs never reaches the window: the grab takes the focus away instead.
// So when a window loses the focus while an ordinary key is down, the catch hears that key, with the
// modifiers down beside it, as if it had been pressed there; the recorder then learns the shortcut is
// taken instead of just ending.
//
// Main thread only, after GTK is initialised.
#pragma once

#include "Platform/KeyCatcher.h"

#include <cstdint>
#include <functional>
#include <gtk/gtk.h>
#include <optional>
#include <vector>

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

    // The app's key code for the hardware key `keycode` on `keymap`, with `group` the active layout: the
    // code whose key (one that types the code's key value, at the first level if any key does, else
    // the key in the code's place) is this one, preferring the code this key types in `group`. None
    // when no code leads here.
    static std::optional<std::uint16_t> appKeyCode(GdkKeymap* keymap, unsigned keycode, unsigned group);

    // What the catch hears when a window loses the focus with the hardware keys `down` held: the first
    // ordinary key the app has a code for, with the modifier keys among them; none without such a key.
    // `keyval` names what a key types at its first level, `appKeyCode` the key's code.
    static std::optional<KeyStroke>
    heldAtFocusLoss(const std::vector<unsigned>& down, const std::function<guint(unsigned)>& keyval,
                    const std::function<std::optional<std::uint16_t>(unsigned)>& appKeyCode);
};

} // namespace pelloro
