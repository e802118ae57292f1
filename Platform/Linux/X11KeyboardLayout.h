// The key names of the X keyboard layout in use: what the key prints in the active group, upper-cased.
//
//   X11KeyboardLayout layout;
//   layout.name(KeyCode::a);   // "A" on a US layout
//
// It finds the key the way the hot key does (X11Keymap), so the name shown is the key that fires. Each
// question reads the keyboard map afresh: layouts switch at any time and questions are rare. Without an
// X display every answer is none and callers show the built-in names.
//
// Threading: main thread only.
#pragma once

#include "Platform/KeyboardLayout.h"
#include "Platform/Linux/Ownership.h"

#include <memory>
#include <optional>
#include <string>

namespace pelloro {

class X11KeyboardLayout final : public KeyboardLayout {
public:
    // `displayName` none means $DISPLAY.
    explicit X11KeyboardLayout(std::optional<std::string> displayName = std::nullopt);

    std::optional<std::string> name(std::uint16_t keyCode) const override;

    // The name for a keysym: its character upper-cased, or none when it has no character or only white
    // space. Separate from the display so it can be checked without one.
    static std::optional<std::string> keySymName(std::uint32_t keySym);

private:
    XDisplayPtr display_;
};

} // namespace pelloro
