// Names a key as the user's current keyboard layout prints it.
//
// Shortcuts keep layout-independent key codes, but the user knows a key by what is printed on it: on a
// German layout the key the app calls Y shows "Z". Messages, the status menu and the shortcut recorder
// ask here first and fall back to the built-in names (`KeyCode::name`) when there is no answer.
//
//   label = shortcut.display(layout.lookup());   // Ctrl+Super+M, the key as the layout prints it
//
// Only keys that type a character have a layout name; for Space, the arrows, F1 and the like the answer
// is always none. The answer is upper-cased and is never blank.
//
// Threading: main thread only. Tests use tests/Fakes/FakeKeyboardLayout.h.
#pragma once

#include "PelloroCore/Shortcut.h"

#include <cstdint>
#include <optional>
#include <string>

namespace pelloro {

class KeyboardLayout {
public:
    virtual ~KeyboardLayout() = default;

    // The key's text on the current layout, upper-cased; none for keys that type no character, or when
    // the layout cannot say.
    virtual std::optional<std::string> name(std::uint16_t keyCode) const = 0;

    // `name` in the form `Shortcut::display` takes. The layout must outlive the function.
    Shortcut::LayoutName lookup() const {
        return [this](std::uint16_t keyCode) { return name(keyCode); };
    }
};

} // namespace pelloro
