// The app's global keyboard shortcut: a virtual key code (see KeyCode.h) with modifier keys.
//
// This is the value the hot key registers, the settings store keeps under "shortcut", the status
// menu and the shortcut recorder show, and the recorder checks before it saves. It knows which
// shortcuts the app refuses (`problem`), which ones the desktop or most apps already use
// (`knownClash`, a warning only) and how to show itself.
//
//   Shortcut shortcut = Shortcut::decode(stored).value_or(Shortcut::standard);
//   if (auto why = shortcut.problem()) showRefusal(*why);
//   label.text = shortcut.display(layoutName);   // Ctrl+Super+M, the key as the keyboard layout prints it
//
// Naming a key on the user's current keyboard layout needs the platform, so it stays outside: callers
// that can ask the layout pass the key's name, or a lookup, to `display`. Plain value; any thread.
#pragma once

#include "PelloroCore/KeyCode.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelloro {

struct Shortcut {
    // An option set over a signed 64-bit raw value. Unknown bits are kept as they are (a stored value
    // from a newer version round-trips), but nothing here gives them a meaning.
    struct Modifiers {
        std::int64_t rawValue = 0;

        static const Modifiers control; // 1
        static const Modifiers option;  // 2
        static const Modifiers shift;   // 4
        static const Modifiers command; // 8

        constexpr bool contains(Modifiers other) const {
            return (rawValue & other.rawValue) == other.rawValue;
        }
        constexpr bool isEmpty() const { return rawValue == 0; }
        constexpr void insert(Modifiers other) { rawValue |= other.rawValue; }
        constexpr void remove(Modifiers other) { rawValue &= ~other.rawValue; }
        constexpr friend Modifiers operator|(Modifiers a, Modifiers b) { return {a.rawValue | b.rawValue}; }
        constexpr friend bool operator==(Modifiers, Modifiers) = default;
    };

    // The key's name on the current keyboard layout, for a key code; none when the layout has no
    // printable name for it. The application supplies it.
    using LayoutName = std::function<std::optional<std::string>(std::uint16_t keyCode)>;

    std::uint16_t keyCode = 0;
    Modifiers modifiers;

    // Ctrl+Super+M: used whenever no valid shortcut is stored.
    static const Shortcut standard;

    constexpr friend bool operator==(const Shortcut&, const Shortcut&) = default;

    // The modifiers as the hot-key registration's mask: command 0x100, shift 0x200, option 0x800,
    // control 0x1000; unknown bits are dropped.
    std::uint32_t carbonModifiers() const;

    // The modifiers as a Linux desktop names them, in its order: "Ctrl", "Alt", "Shift", "Super"
    // (control, option, shift, command); the recorder's key caps show one each.
    std::vector<std::string_view> modifierNames() const;
    // The shortcut as the user reads it: the modifier names, then `keyName` when given, else the
    // built-in name (`KeyCode::name`), else "Key " and the code in decimal, joined with "+":
    // "Ctrl+Super+M".
    std::string display(std::optional<std::string_view> keyName = std::nullopt) const;
    // The same, asking `layoutName` (when set) for the key's name first.
    std::string display(const LayoutName& layoutName) const;
    // The compact symbol form the reports have always carried, modifiers in the order ⌃⌥⇧⌘ and the
    // built-in key name: "⌃⌘M". For reports only; people read `display`.
    std::string reportText() const;

    // Why the app refuses this shortcut, or none when it is acceptable.
    std::optional<std::string> problem() const;

    // That the desktop or most apps already use this shortcut (on Linux apps' own commands are on Ctrl,
    // the desktop's on Alt, Super and Ctrl+Alt), or none. Not a rule of the app's: the recorder refuses
    // it, but a stored one is still registered.
    std::optional<std::string> knownClash() const;

    // The stored form, {"keyCode":46,"modifiers":9}.
    nlohmann::json toJSON() const;
    std::string encode() const;

    // Reads the stored form. Both keys are required and must be whole numbers ("keyCode" 0 to 65535,
    // "modifiers" a signed 64-bit value); anything else, including bytes that are not JSON, is none, and
    // the caller falls back to `standard`.
    static std::optional<Shortcut> fromJSON(const nlohmann::json& json);
    static std::optional<Shortcut> decode(std::string_view bytes);
};

inline constexpr Shortcut::Modifiers Shortcut::Modifiers::control{1};
inline constexpr Shortcut::Modifiers Shortcut::Modifiers::option{2};
inline constexpr Shortcut::Modifiers Shortcut::Modifiers::shift{4};
inline constexpr Shortcut::Modifiers Shortcut::Modifiers::command{8};
inline constexpr Shortcut Shortcut::standard{KeyCode::m,
                                             Shortcut::Modifiers::control | Shortcut::Modifiers::command};

} // namespace pelloro

template <> struct std::hash<pelloro::Shortcut> {
    // The key code first, then the modifiers' raw value.
    std::size_t operator()(const pelloro::Shortcut& shortcut) const noexcept {
        std::size_t seed = std::hash<std::uint16_t>{}(shortcut.keyCode);
        seed ^= std::hash<std::int64_t>{}(shortcut.modifiers.rawValue) + 0x9e3779b97f4a7c15ULL + (seed << 6) +
                (seed >> 2);
        return seed;
    }
};
