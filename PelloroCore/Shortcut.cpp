#include "PelloroCore/Shortcut.h"

#include "PelloroCore/JsonText.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace pelloro {
namespace {

using Modifiers = Shortcut::Modifiers;

constexpr Modifiers control = Modifiers::control;
constexpr Modifiers option = Modifiers::option;
constexpr Modifiers shift = Modifiers::shift;
constexpr Modifiers command = Modifiers::command;

// A JSON number that is a whole number within [low, high]. The stored value is written by us as an
// integer, but a float with no fraction (46.0) names the same number and is read like one.
std::optional<std::int64_t> wholeNumber(const nlohmann::json& value, std::int64_t low, std::int64_t high) {
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        auto number = value.get<std::int64_t>();
        if (number >= low && number <= high)
            return number;
        return std::nullopt;
    }
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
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
        if (!std::isfinite(number) || std::trunc(number) != number || number < -limit || number >= limit)
            return std::nullopt;
        auto whole = static_cast<std::int64_t>(number);
        if (whole >= low && whole <= high)
            return whole;
    }
    return std::nullopt;
}

struct Clash {
    std::uint16_t keyCode;
    std::int64_t modifiers;
    std::string_view text;
};

constexpr std::int64_t raw(Modifiers modifiers) {
    return modifiers.rawValue;
}

constexpr Clash clashes[] = {
    {KeyCode::d, raw(option | command), "Hiding the Dock uses Alt+Super+D."},
    {KeyCode::f, raw(control | command), "Full screen uses Ctrl+Super+F."},
    {KeyCode::q, raw(shift | command), "Logging out uses Shift+Super+Q."},
    {KeyCode::q, raw(control | command), "Locking the screen uses Ctrl+Super+Q."},
    {KeyCode::three, raw(shift | command), "Screenshots use this."},
    {KeyCode::four, raw(shift | command), "Screenshots use this."},
    {KeyCode::five, raw(shift | command), "Screenshots use this."},
    {KeyCode::slash, raw(shift | command), "Every app's Help menu uses Shift+Super+/."},
    {KeyCode::tab, raw(command), "Switching apps uses this."},
    {KeyCode::tab, raw(shift | command), "Switching apps uses this."},
    {KeyCode::space, raw(control), "Switching input sources uses this."},
    {KeyCode::space, raw(control | option), "Switching input sources uses this."},
    {KeyCode::space, raw(command), "Spotlight uses Super+Space."},
    {KeyCode::space, raw(control | command), "The emoji picker uses Ctrl+Super+Space."},
    {KeyCode::space, raw(option | command), "Finder search uses Alt+Super+Space."},
    {KeyCode::space, raw(shift | command), "1Password uses Shift+Super+Space."},
    {KeyCode::escape, raw(option | command), "Force Quit uses Alt+Super+Esc."},
};

} // namespace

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

std::string keyText(std::uint16_t keyCode, std::optional<std::string_view> keyName) {
    if (keyName)
        return std::string(*keyName);
    if (auto name = KeyCode::name(keyCode))
        return std::string(*name);
    return "Key " + std::to_string(keyCode);
}

} // namespace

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
        if (!text.empty())
            text += '+';
        text += name;
    }
    const auto key = keyText(keyCode, keyName);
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
    return text + keyText(keyCode, std::nullopt);
}

std::string Shortcut::display(const LayoutName& layoutName) const {
    std::optional<std::string> name;
    if (layoutName)
        name = layoutName(keyCode);
    return display(name ? std::optional<std::string_view>(*name) : std::nullopt);
}

std::optional<std::string> Shortcut::problem() const {
    if (KeyCode::isModifier(keyCode))
        return "Add a key to the modifiers.";
    bool guarded = modifiers.contains(control) || modifiers.contains(option) || modifiers.contains(command);
    if (!guarded && !KeyCode::isFunctionKey(keyCode))
        return "Use Ctrl, Alt or Super with the key, so it doesn't take away a key you type.";
    return std::nullopt;
}

std::optional<std::string> Shortcut::knownClash() const {
    for (const auto& clash : clashes) {
        if (clash.keyCode == keyCode && clash.modifiers == modifiers.rawValue)
            return std::string(clash.text);
    }
    if (modifiers == command && keyCode != KeyCode::tab && keyCode != KeyCode::space)
        return "Most apps use " + display() + " for one of their own commands.";
    return std::nullopt;
}

nlohmann::json Shortcut::toJSON() const {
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
    auto code = wholeNumber(*key, 0, std::numeric_limits<std::uint16_t>::max());
    auto rawModifiers = wholeNumber(*mods, std::numeric_limits<std::int64_t>::min(),
                                    std::numeric_limits<std::int64_t>::max());
    if (!code || !rawModifiers)
        return std::nullopt;
    return Shortcut{static_cast<std::uint16_t>(*code), Modifiers{*rawModifiers}};
}

std::optional<Shortcut> Shortcut::decode(std::string_view bytes) {
    const auto json = JsonText::tryParse(bytes);
    if (!json)
        return std::nullopt;
    return fromJSON(*json);
}

} // namespace pelloro
