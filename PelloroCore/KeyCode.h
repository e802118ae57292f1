// Virtual key codes and the names the app shows for them.
//
// A key code here is the layout-independent virtual key code of the original desktop system, not an
// X11 keycode or keysym: it is what the stored "shortcut" holds and what every screen passes around,
// so a settings file moves between machines unchanged. The X11 hot-key layer translates these codes
// to keysyms; it walks `all` (every key the app can name) to build its table.
//
//   KeyCode::name(KeyCode::space)   // "Space"
//   KeyCode::name(42)               // "\"
//   for (auto [code, name] : KeyCode::all) ...
//
// Everything here is constant and may be used from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pelloro::KeyCode {

// The key codes the app refers to by name.
inline constexpr std::uint16_t a = 0;
inline constexpr std::uint16_t s = 1;
inline constexpr std::uint16_t d = 2;
inline constexpr std::uint16_t f = 3;
inline constexpr std::uint16_t m = 46;
inline constexpr std::uint16_t q = 12;
inline constexpr std::uint16_t slash = 44;
inline constexpr std::uint16_t three = 20;
inline constexpr std::uint16_t four = 21;
inline constexpr std::uint16_t five = 23;
inline constexpr std::uint16_t space = 49;
inline constexpr std::uint16_t tab = 48;
inline constexpr std::uint16_t escape = 53;
inline constexpr std::uint16_t returnKey = 36;
// "delete" is a C++ keyword.
inline constexpr std::uint16_t deleteKey = 51;

// One row of a key table: a key code and its display name (UTF-8).
struct Entry {
    std::uint16_t code;
    std::string_view name;
};

// The keys that type a character, on the ANSI layout, each with its printed character in upper case.
inline constexpr std::array<Entry, 47> ansi{{
    {0, "A"},   {11, "B"}, {8, "C"},  {2, "D"},  {14, "E"}, {3, "F"},  {5, "G"},  {4, "H"},
    {34, "I"},  {38, "J"}, {40, "K"}, {37, "L"}, {46, "M"}, {45, "N"}, {31, "O"}, {35, "P"},
    {12, "Q"},  {15, "R"}, {1, "S"},  {17, "T"}, {32, "U"}, {9, "V"},  {13, "W"}, {7, "X"},
    {16, "Y"},  {6, "Z"},  {29, "0"}, {18, "1"}, {19, "2"}, {20, "3"}, {21, "4"}, {23, "5"},
    {22, "6"},  {26, "7"}, {28, "8"}, {25, "9"}, {27, "-"}, {24, "="}, {33, "["}, {30, "]"},
    {42, "\\"}, {41, ";"}, {39, "'"}, {43, ","}, {47, "."}, {44, "/"}, {50, "`"},
}};

// The keys that type no character.
inline constexpr std::array<Entry, 34> special{{
    {49, "Space"}, {48, "⇥"},    {36, "↩"},    {51, "⌫"},    {117, "⌦"},   {53, "⎋"},    {123, "←"},
    {124, "→"},    {125, "↓"},   {126, "↑"},   {115, "↖"},   {119, "↘"},   {116, "⇞"},   {121, "⇟"},
    {122, "F1"},   {120, "F2"},  {99, "F3"},   {118, "F4"},  {96, "F5"},   {97, "F6"},   {98, "F7"},
    {100, "F8"},   {101, "F9"},  {109, "F10"}, {103, "F11"}, {111, "F12"}, {105, "F13"}, {107, "F14"},
    {113, "F15"},  {106, "F16"}, {64, "F17"},  {79, "F18"},  {80, "F19"},  {90, "F20"},
}};

// Every key the app can name: `ansi`, then `special`. The X11 layer walks this to map codes to keysyms.
inline constexpr std::array<Entry, ansi.size() + special.size()> all = [] {
    std::array<Entry, ansi.size() + special.size()> rows{};
    std::size_t at = 0;
    for (const auto& entry : ansi)
        rows[at++] = entry;
    for (const auto& entry : special)
        rows[at++] = entry;
    return rows;
}();

// The name from `special`, else from `ansi`, else none.
std::optional<std::string_view> name(std::uint16_t code);

// The key types a character (it is in `ansi`).
bool isCharacter(std::uint16_t code);

// The shift, control, option, command, caps lock and fn keys (54 to 63): never a shortcut on their own.
bool isModifier(std::uint16_t code);

// F1 to F20.
bool isFunctionKey(std::uint16_t code);

} // namespace pelloro::KeyCode
