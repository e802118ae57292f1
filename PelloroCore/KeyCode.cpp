#include "PelloroCore/KeyCode.h"

namespace pelloro::KeyCode {
namespace {

// Every named key code is below 128, so one array indexed by code answers a lookup without a search;
// it is built by the compiler, so there is nothing to build on first use and nothing to race on.
constexpr std::size_t tableSize = 128;

enum class Kind : std::uint8_t { none, character, special };

struct Slot {
    Kind kind = Kind::none;
    std::string_view name;
};

constexpr std::array<Slot, tableSize> makeTable() {
    std::array<Slot, tableSize> table{};
    for (const auto& entry : ansi)
        table[entry.code] = {Kind::character, entry.name};
    for (const auto& entry : special)
        table[entry.code] = {Kind::special, entry.name};
    return table;
}

constexpr auto table = makeTable();

// The two tables must never name one key twice, or `name` would hide a character key.
constexpr bool tablesAreDisjoint() {
    std::size_t named = 0;
    for (const auto& slot : table)
        named += slot.kind != Kind::none;
    return named == ansi.size() + special.size();
}
static_assert(tablesAreDisjoint(), "a key code appears twice in the key tables");

constexpr const Slot* slot(std::uint16_t code) {
    return code < tableSize && table[code].kind != Kind::none ? &table[code] : nullptr;
}

} // namespace

std::optional<std::string_view> name(std::uint16_t code) {
    if (const auto* found = slot(code))
        return found->name;
    return std::nullopt;
}

bool isCharacter(std::uint16_t code) {
    const auto* found = slot(code);
    return found && found->kind == Kind::character;
}

bool isModifier(std::uint16_t code) {
    return code >= 54 && code <= 63;
}

bool isFunctionKey(std::uint16_t code) {
    const auto* found = slot(code);
    return found && found->kind == Kind::special && found->name.size() > 1 && found->name.front() == 'F';
}

} // namespace pelloro::KeyCode
