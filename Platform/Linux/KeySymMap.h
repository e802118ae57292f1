// The X11 names of the app's virtual key codes.
//
// Key codes stay the app's own layout-independent virtual key codes (`KeyCode`) everywhere in the app
// and in the stored "shortcut"; only the X11 layer speaks keysyms. This table is that translation, kept pure
// so it can be checked without an X server:
//
//   KeySymMap::keySym(KeyCode::m)        // XK_m
//   KeySymMap::keyCode(XK_M)             // KeyCode::m: shifted letters name the same key
//   KeySymMap::keyName(KeyCode::m)       // "AB07", the key's place on the keyboard
//   KeySymMap::modifierMask(Shortcut::standard.modifiers)   // ControlMask | Mod4Mask
//
// A keysym is what the key types on a US layout. The XKB key name is the key's place, used when the
// current layout has no key that types that keysym at all (a Cyrillic-only layout has no "m"): the
// shortcut then lives on the key in the same place, so it stays put when the layout changes. Only the keys
// that type a character have a place here; the others have keysyms on every layout.
//
// Everything here is constant and may be used from any thread.
#pragma once

#include "PelloroCore/Shortcut.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace pelloro {

class KeySymMap {
public:
    KeySymMap() = delete;

    // The keysym a US layout gives the key at its first level; none for codes the app does not name.
    static std::optional<std::uint32_t> keySym(std::uint16_t keyCode);

    // The key code for a keysym. Upper-case Latin letters and the shifted Tab (ISO_Left_Tab) name the same
    // key as their unshifted form, so a key read from an event with Shift or Caps Lock held still maps.
    static std::optional<std::uint16_t> keyCode(std::uint32_t keySym);

    // The XKB name of the key's place on an ANSI keyboard ("AC01" for A); none for keys that type no
    // character.
    static std::optional<std::string_view> keyName(std::uint16_t keyCode);

    // The X modifier mask for the app's modifiers: command is Super (Mod4), option is Alt (Mod1), control
    // is Control, shift is Shift. Bits the app gives no meaning are dropped.
    static std::uint32_t modifierMask(Shortcut::Modifiers modifiers);

    // The app's modifiers held in an X event's state; lock keys and pointer buttons are left out.
    static Shortcut::Modifiers modifiers(std::uint32_t state);
};

} // namespace pelloro
