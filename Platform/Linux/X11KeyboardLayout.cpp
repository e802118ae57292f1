#include "Platform/Linux/X11KeyboardLayout.h"

#include "PelloroCore/KeyCode.h"
#include "Platform/Linux/X11Keymap.h"

#include <X11/Xlib.h>
#include <cstdlib>
#include <gdk/gdk.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace pelloro {

X11KeyboardLayout::X11KeyboardLayout(std::optional<std::string> displayName) {
    const char* name = displayName ? displayName->c_str() : std::getenv("DISPLAY");
    if (name != nullptr && *name != '\0')
        display_.reset(XOpenDisplay(name));
}

std::optional<std::string> X11KeyboardLayout::name(std::uint16_t keyCode) const {
    if (!display_ || !KeyCode::isCharacter(keyCode))
        return std::nullopt;
    const auto keymap = X11Keymap::read(display_.get());
    if (!keymap)
        return std::nullopt;
    const auto keycode = keymap->keycode(keyCode);
    const auto keySym = keycode ? keymap->printedKeySym(*keycode) : std::nullopt;
    return keySym ? keySymName(*keySym) : std::nullopt;
}

std::optional<std::string> X11KeyboardLayout::keySymName(std::uint32_t keySym) {
    // GDK key values are X keysyms, and GDK knows every keysym's character without a display.
    const auto character = static_cast<UChar32>(gdk_keyval_to_unicode(keySym));
    // A blank name (a space, a no-break space, a line end) or a control character would show as
    // nothing at all; the built-in name is better then.
    if (character == 0 || u_iscntrl(character) || u_isUWhiteSpace(character))
        return std::nullopt;
    icu::UnicodeString text(character);
    text.toUpper(icu::Locale::getRoot());
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

} // namespace pelloro
