#include "Platform/Linux/X11Keymap.h"

#include "PelloroCore/KeyCode.h"
#include "Platform/Linux/KeySymMap.h"

#include <X11/XKBlib.h>
#include <cstring>
#include <string_view>

namespace pelloro {

std::optional<X11Keymap> X11Keymap::read(Display* display) {
    int opcode = 0, event = 0, error = 0;
    int major = XkbMajorVersion, minor = XkbMinorVersion;
    if (display == nullptr || !XkbQueryExtension(display, &opcode, &event, &error, &major, &minor))
        return std::nullopt;
    XkbKeyboardPtr desc(XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd));
    if (!desc || desc->map == nullptr)
        return std::nullopt;
    // Without key names only the place fallback is lost; the keysym search still works.
    XkbGetNames(display, XkbKeyNamesMask, desc.get());
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success)
        state.group = 0;
    return X11Keymap(std::move(desc), state.group);
}

std::optional<unsigned> X11Keymap::keycode(std::uint16_t keyCode) const {
    const auto keySym = KeySymMap::keySym(keyCode);
    if (!keySym)
        return std::nullopt;
    if (auto typing = keycodeTyping(*keySym))
        return typing;
    if (auto name = KeySymMap::keyName(keyCode))
        return keycodeNamed(*name);
    return std::nullopt;
}

std::optional<unsigned> X11Keymap::keycodeTyping(std::uint32_t keySym) const {
    const auto* desc = desc_.get();
    // A key that types it unshifted wins over one that needs a level modifier: on AZERTY "1" is shifted
    // on the digit key, but that key is still the one the user means.
    for (const bool firstLevelOnly : {true, false}) {
        for (unsigned key = desc->min_key_code; key <= desc->max_key_code; ++key) {
            const unsigned groups = XkbKeyNumGroups(desc, key);
            for (unsigned group = 0; group < groups; ++group) {
                const unsigned levels = firstLevelOnly ? 1 : XkbKeyGroupWidth(desc, key, group);
                for (unsigned level = 0; level < levels; ++level)
                    if (XkbKeySymEntry(desc, key, level, group) == keySym)
                        return key;
            }
        }
    }
    return std::nullopt;
}

std::optional<unsigned> X11Keymap::keycodeNamed(std::string_view name) const {
    const auto* desc = desc_.get();
    if (desc->names == nullptr || desc->names->keys == nullptr)
        return std::nullopt;
    for (unsigned key = desc->min_key_code; key <= desc->max_key_code; ++key) {
        const char* keyName = desc->names->keys[key].name;
        if (std::string_view(keyName, strnlen(keyName, XkbKeyNameLength)) == name)
            return key;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> X11Keymap::printedKeySym(unsigned keycode) const {
    const auto* desc = desc_.get();
    if (keycode < desc->min_key_code || keycode > desc->max_key_code)
        return std::nullopt;
    const unsigned groups = XkbKeyNumGroups(desc, keycode);
    if (groups == 0)
        return std::nullopt;
    // A key with fewer groups than the layout wraps the active group round, as the server does by default.
    const KeySym keySym = XkbKeySymEntry(desc, keycode, 0, group_ % groups);
    if (keySym == NoSymbol)
        return std::nullopt;
    return static_cast<std::uint32_t>(keySym);
}

std::optional<std::uint16_t> X11Keymap::appKeyCode(unsigned keycode) const {
    const auto printed = printedKeySym(keycode);
    std::optional<std::uint16_t> found;
    for (const auto& entry : KeyCode::all) {
        if (this->keycode(entry.code) != keycode)
            continue;
        if (printed && KeySymMap::keySym(entry.code) == printed)
            return entry.code;
        if (!found)
            found = entry.code;
    }
    return found;
}

} // namespace pelloro
