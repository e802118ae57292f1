// A snapshot of the X keyboard map, to find the key the app means by a key code and what that key
// prints on the layout in use now.
//
//   if (auto keymap = X11Keymap::read(display))
//       if (auto key = keymap->keycode(KeyCode::m))
//           keymap->printedKeySym(*key);   // XK_m on a US layout
//
// The key for a key code is one that types the code's keysym (`KeySymMap`) on any of the layout's groups
// (at the first level if any key does), so on AZERTY the app's A is the key that types "a". A layout with
// no such key at all (Cyrillic alone) gives the key in the code's place on the keyboard instead. The hot
// key grabs that key and the layout names it, so what is shown is what fires.
//
// Read a fresh snapshot for each question: the user may switch layouts at any time, and a snapshot never
// changes. Needs the XKB extension, which every X server in use has; without it `read` gives none.
//
// Threading: main thread only, like the display.
#pragma once

#include "Platform/Linux/Ownership.h"

#include <X11/Xlib.h>
#include <cstdint>
#include <optional>

namespace pelloro {

class X11Keymap {
public:
    static std::optional<X11Keymap> read(Display* display);

    // The X keycode of the app's key; none for codes the app does not name, or when no key types the
    // code's keysym and there is no key in its place.
    std::optional<unsigned> keycode(std::uint16_t keyCode) const;

    // What the key types at its first level in the active group; none for keys with nothing there.
    std::optional<std::uint32_t> printedKeySym(unsigned keycode) const;

    // The app's key code for the X key: the code `keycode` finds this key for, preferring the one whose
    // key the key prints in the active group when several do; none when no code leads here. So a key
    // read from an event is the key the hot key grabs for the code answered.
    std::optional<std::uint16_t> appKeyCode(unsigned keycode) const;

private:
    X11Keymap(XkbKeyboardPtr desc, unsigned group) : desc_(std::move(desc)), group_(group) {}

    std::optional<unsigned> keycodeTyping(std::uint32_t keySym) const;
    std::optional<unsigned> keycodeNamed(std::string_view name) const;

    XkbKeyboardPtr desc_;
    unsigned group_;
};

} // namespace pelloro
