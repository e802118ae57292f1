/*
 * Checks, names and stores a keyboard shortcut, which is a key code plus a set of modifier bits.
 * Stored bytes pass through decode and fromJSON, which test only the shape and the number ranges;
 * whether a shortcut is acceptable is a separate question for problem, and whether something else
 * uses it is one for knownClash. The clash lookup goes from the exact table to the key families to
 * the general Ctrl rule, so the most specific text wins. The text forms share keyText for the key
 * and differ in how they write the modifiers.
 */
#include "PelloroCore/Shortcut.h"

#include "PelloroCore/JsonText.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace pelloro {
namespace {

using Modifiers = Shortcut::Modifiers;

// The bits are 1, 2, 4 and 8, so control | shift is 5 and control | command is 9.
constexpr Modifiers control = Modifiers::control;
constexpr Modifiers option = Modifiers::option;
constexpr Modifiers shift = Modifiers::shift;
constexpr Modifiers command = Modifiers::command;

// A JSON number that is a whole number within [low, high]. The stored value is written by us as an
// integer, but a float with no fraction (46.0) names the same number and is read like one.
std::optional<std::int64_t> wholeNumber(const nlohmann::json& value, std::int64_t low, std::int64_t high) {
    // The library counts unsigned numbers as integers too, so they are excluded here and handled
    // below. Its parser stores 46 as unsigned and -1 as signed, so both branches are needed for
    // parsed text.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        auto number = value.get<std::int64_t>();
        if (number >= low && number <= high)
            return number;
        return std::nullopt;
    }
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        // The test of high comes first because a negative one would turn into a huge unsigned
        // bound. Once number is at most high it fits the signed type, so the cast before the
        // comparison with low is exact.
        if (high >= 0 && number <= static_cast<std::uint64_t>(high) &&
            static_cast<std::int64_t>(number) >= low)
            return static_cast<std::int64_t>(number);
        return std::nullopt;
    }
    if (value.is_number_float()) {
        double number = value.get<double>();
        // Range check before converting: a double outside the 64-bit range has no defined conversion.
        // 2^63 is exact as a double; anything at or above it is out of range.
        constexpr double limit = 9223372036854775808.0;
        // 46.5 fails the trunc test, and 1e300, though whole, fails the range test. The lower
        // bound itself is allowed because -2^63 is a valid signed 64-bit value.
        if (!std::isfinite(number) || std::trunc(number) != number || number < -limit || number >= limit)
            return std::nullopt;
        auto whole = static_cast<std::int64_t>(number);
        if (whole >= low && whole <= high)
            return whole;
    }
    return std::nullopt;
}

// One taken shortcut, matched on exactly these modifiers. The text views a string literal, so it
// needs no owner and the table can be constexpr.
struct Clash {
    std::uint16_t keyCode;
    std::int64_t modifiers;
    std::string_view text;
};

constexpr std::int64_t raw(Modifiers modifiers) {
    return modifiers.rawValue;
}

// Key codes of keys only this table names.
constexpr std::uint16_t keyA = 0, keyC = 8, keyE = 14, keyH = 4, keyL = 37, keyP = 35, keyT = 17, keyV = 9,
                        keyZ = 6, grave = 50, forwardDelete = 117, left = 123, right = 124, down = 125,
                        up = 126, f1 = 122, f2 = 120, f4 = 118, f7 = 98, f8 = 100, f10 = 109;

// What Linux desktops and the apps on them keep for themselves. Apps' own commands use Ctrl (the rule
// after the table covers Ctrl with any key); the desktop uses Alt with a few keys, Super with common
// letters, and Ctrl+Alt. A grab of one of these would take it from every app, or lose to the desktop.
constexpr Clash clashes[] = {
    {keyZ, raw(control | shift), "Redo uses Ctrl+Shift+Z."},
    {keyC, raw(control | shift), "Terminals copy with Ctrl+Shift+C."},
    {keyV, raw(control | shift), "Terminals paste with Ctrl+Shift+V."},
    {keyT, raw(control | shift), "Reopening a closed tab uses Ctrl+Shift+T."},
    {KeyCode::tab, raw(control), "Switching tabs uses this."},
    {KeyCode::tab, raw(control | shift), "Switching tabs uses this."},
    {KeyCode::space, raw(control), "Switching input sources uses this."},
    {KeyCode::space, raw(command), "Switching input sources uses this."},
    {KeyCode::space, raw(shift | command), "Switching input sources uses this."},
    {KeyCode::tab, raw(option), "Switching windows uses this."},
    {KeyCode::tab, raw(option | shift), "Switching windows uses this."},
    {grave, raw(option), "Switching windows uses this."},
    {KeyCode::tab, raw(command), "Switching apps uses this."},
    {KeyCode::tab, raw(shift | command), "Switching apps uses this."},
    {f4, raw(option), "Closing a window uses Alt+F4."},
    {f2, raw(option), "Running a command uses Alt+F2."},
    {f1, raw(option), "Opening the applications menu uses Alt+F1."},
    {f7, raw(option), "Moving a window uses Alt+F7."},
    {f8, raw(option), "Resizing a window uses Alt+F8."},
    {f10, raw(option), "Maximising a window uses Alt+F10."},
    {KeyCode::space, raw(option), "The window menu uses Alt+Space."},
    {keyA, raw(command), "Showing your apps uses Super+A."},
    {KeyCode::d, raw(command), "Showing the desktop uses Super+D."},
    {keyE, raw(command), "Opening your files uses Super+E."},
    {keyH, raw(command), "Hiding a window uses Super+H."},
    {keyL, raw(command), "Locking the screen uses Super+L."},
    {keyP, raw(command), "Switching displays uses Super+P."},
    {KeyCode::s, raw(command), "The desktop's overview uses Super+S."},
    {keyV, raw(command), "The notification list uses Super+V."},
    {left, raw(command), "Arranging windows uses this."},
    {right, raw(command), "Arranging windows uses this."},
    {up, raw(command), "Arranging windows uses this."},
    {down, raw(command), "Arranging windows uses this."},
    {forwardDelete, raw(control | option), "Logging out uses Ctrl+Alt+Delete."},
    {KeyCode::deleteKey, raw(control | option), "Some desktops end the session on Ctrl+Alt+Backspace."},
    {keyT, raw(control | option), "Opening a terminal uses Ctrl+Alt+T."},
    {keyL, raw(control | option), "Locking the screen uses Ctrl+Alt+L."},
    {left, raw(control | option), "Switching workspaces uses this."},
    {right, raw(control | option), "Switching workspaces uses this."},
    {up, raw(control | option), "Switching workspaces uses this."},
    {down, raw(control | option), "Switching workspaces uses this."},
};

// Super with a digit starts or shows the app at that place in the desktop's panel; Ctrl+Alt with F1
// to F12 switches to a text console.
std::optional<std::string> familyClash(const Shortcut& shortcut) {
    // The built-in name is used, not the one from the user's keyboard layout, so the digit test
    // follows the key's code.
    const auto name = KeyCode::name(shortcut.keyCode);
    // The digit 0 is not part of the family.
    const bool digit = name && name->size() == 1 && (*name)[0] >= '1' && (*name)[0] <= '9';
    if (digit && shortcut.modifiers == command)
        return "Starting the apps in your desktop's panel uses this.";
    // A function key with a two-character name is F1 to F9; with the three spelled out, F13 and
    // above stay free.
    const bool consoleKey = KeyCode::isFunctionKey(shortcut.keyCode) &&
                            (name->size() == 2 || *name == "F10" || *name == "F11" || *name == "F12");
    if (consoleKey && shortcut.modifiers == (control | option))
        return "Switching to a text console uses this.";
    return std::nullopt;
}

} // namespace

// Each modifier is translated by itself because the two bit layouts differ: Ctrl+Super, stored as
// 9, becomes 0x1000 | 0x100 = 0x1100.
std::uint32_t Shortcut::carbonModifiers() const {
    std::uint32_t mask = 0;
    if (modifiers.contains(command))
        mask |= 0x100;
    if (modifiers.contains(shift))
        mask |= 0x200;
    if (modifiers.contains(option))
        mask |= 0x800;
    if (modifiers.contains(control))
        mask |= 0x1000;
    return mask;
}

namespace {

// A name passed in wins even when it is empty, which is why display checks for an empty key. A
// code without any name, say 200, would read "Key 200".
std::string keyText(std::uint16_t keyCode, std::optional<std::string_view> keyName) {
    if (keyName)
        return std::string(*keyName);
    if (auto name = KeyCode::name(keyCode))
        return std::string(*name);
    return "Key " + std::to_string(keyCode);
}

} // namespace

// The views point at string literals, so they stay valid after the shortcut is gone. The order of
// the tests is the order shown to the user.
std::vector<std::string_view> Shortcut::modifierNames() const {
    std::vector<std::string_view> names;
    if (modifiers.contains(control))
        names.push_back("Ctrl");
    if (modifiers.contains(option))
        names.push_back("Alt");
    if (modifiers.contains(shift))
        names.push_back("Shift");
    if (modifiers.contains(command))
        names.push_back("Super");
    return names;
}

std::string Shortcut::display(std::optional<std::string_view> keyName) const {
    std::string text;
    for (const auto name : modifierNames()) {
        // The plus goes before every name but the first, so modifiers 9 give "Ctrl+Super" with
        // none left at the end.
        if (!text.empty())
            text += '+';
        text += name;
    }
    const auto key = keyText(keyCode, keyName);
    // Joins only when both sides have text: a bare F5 gets no leading plus, and an empty key name
    // no trailing one.
    if (!text.empty() && !key.empty())
        text += '+';
    return text + key;
}

std::string Shortcut::reportText() const {
    std::string text;
    if (modifiers.contains(control))
        text += "⌃";
    if (modifiers.contains(option))
        text += "⌥";
    if (modifiers.contains(shift))
        text += "⇧";
    if (modifiers.contains(command))
        text += "⌘";
    // No layout name is passed, so the same shortcut reads the same in reports from any keyboard
    // layout.
    return text + keyText(keyCode, std::nullopt);
}

std::string Shortcut::display(const LayoutName& layoutName) const {
    std::optional<std::string> name;
    // An unset std::function throws when called, hence the test. The string in name must outlive
    // the call below, which takes only a view of it.
    if (layoutName)
        name = layoutName(keyCode);
    return display(name ? std::optional<std::string_view>(*name) : std::nullopt);
}

std::optional<std::string> Shortcut::problem() const {
    // Must come before the guard test, or Ctrl held with another modifier key as the key would
    // pass as guarded.
    if (KeyCode::isModifier(keyCode))
        return "Add a key to the modifiers.";
    // Shift alone does not count, since Shift with a letter is ordinary typing. Shift+M (4) is
    // refused and Ctrl+Shift+M (5) accepted; function keys type nothing and may stand alone.
    bool guarded = modifiers.contains(control) || modifiers.contains(option) || modifiers.contains(command);
    if (!guarded && !KeyCode::isFunctionKey(keyCode))
        return "Use Ctrl, Alt or Super with the key, so it doesn't take away a key you type.";
    return std::nullopt;
}

std::optional<std::string> Shortcut::knownClash() const {
    // Modifiers must be equal, not just contained, so Ctrl+Shift+Z is found but Ctrl+Alt+Shift+Z
    // is not.
    for (const auto& clash : clashes) {
        if (clash.keyCode == keyCode && clash.modifiers == modifiers.rawValue)
            return std::string(clash.text);
    }
    if (auto family = familyClash(*this))
        return family;
    // Last, so that Ctrl+Tab and Ctrl+Space keep their own texts from the table. Only Ctrl by
    // itself counts: Ctrl+M clashes, while the standard Ctrl+Super+M passes all three steps.
    if (modifiers == control)
        return "Most apps use " + display() + " for one of their own commands.";
    return std::nullopt;
}

nlohmann::json Shortcut::toJSON() const {
    // The raw value is written whole, so bits without a meaning here survive a save and a load.
    return nlohmann::json{{"keyCode", keyCode}, {"modifiers", modifiers.rawValue}};
}

std::string Shortcut::encode() const {
    return toJSON().dump();
}

std::optional<Shortcut> Shortcut::fromJSON(const nlohmann::json& json) {
    if (!json.is_object())
        return std::nullopt;
    auto key = json.find("keyCode");
    auto mods = json.find("modifiers");
    if (key == json.end() || mods == json.end())
        return std::nullopt;
    // The upper bound of 65535 is what makes the narrowing cast at the end lossless.
    auto code = wholeNumber(*key, 0, std::numeric_limits<std::uint16_t>::max());
    // The full signed range lets any bit pattern through, unknown bits included; only fractions
    // and numbers beyond 64 bits, such as 9223372036854775808, are refused.
    auto rawModifiers = wholeNumber(*mods, std::numeric_limits<std::int64_t>::min(),
                                    std::numeric_limits<std::int64_t>::max());
    if (!code || !rawModifiers)
        return std::nullopt;
    return Shortcut{static_cast<std::uint16_t>(*code), Modifiers{*rawModifiers}};
}

std::optional<Shortcut> Shortcut::decode(std::string_view bytes) {
    // Bytes that are not JSON and JSON of the wrong shape give the same empty result, so the
    // caller needs a single fallback.
    const auto json = JsonText::tryParse(bytes);
    if (!json)
        return std::nullopt;
    return fromJSON(*json);
}

} // namespace pelloro
