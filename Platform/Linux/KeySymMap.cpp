/*
 * Translates between the app's key codes, X11 keysyms, XKB key names and modifier masks by
 * scanning two constant tables. Both directions of a translation read the same rows, so they can't
 * drift apart. A compile-time check holds the key rows against the lists in `KeyCode`, so a code
 * added there without a row here stops the build. Codes, keysyms and names that have no match come
 * back as none, and modifier bits that have none are dropped.
 */
#include "Platform/Linux/KeySymMap.h"

#include "PelloroCore/KeyCode.h"

#include <X11/X.h>
#include <X11/keysym.h>
#include <algorithm>
#include <array>

namespace pelloro {
namespace {

struct Row {
    std::uint16_t keyCode;
    std::uint32_t keySym;
    std::string_view keyName;
};

// The size is written out: a surplus row doesn't compile, and a missing one leaves a zeroed row at
// the end, whose key code 0 clashes with the row for `XK_a`.
constexpr std::array<Row, 81> rows{{
    {0, XK_a, "AC01"},
    {11, XK_b, "AB05"},
    {8, XK_c, "AB03"},
    {2, XK_d, "AC03"},
    {14, XK_e, "AD03"},
    {3, XK_f, "AC04"},
    {5, XK_g, "AC05"},
    {4, XK_h, "AC06"},
    {34, XK_i, "AD08"},
    {38, XK_j, "AC07"},
    {40, XK_k, "AC08"},
    {37, XK_l, "AC09"},
    {46, XK_m, "AB07"},
    {45, XK_n, "AB06"},
    {31, XK_o, "AD09"},
    {35, XK_p, "AD10"},
    {12, XK_q, "AD01"},
    {15, XK_r, "AD04"},
    {1, XK_s, "AC02"},
    {17, XK_t, "AD05"},
    {32, XK_u, "AD07"},
    {9, XK_v, "AB04"},
    {13, XK_w, "AD02"},
    {7, XK_x, "AB02"},
    {16, XK_y, "AD06"},
    {6, XK_z, "AB01"},
    {29, XK_0, "AE10"},
    {18, XK_1, "AE01"},
    {19, XK_2, "AE02"},
    {20, XK_3, "AE03"},
    {21, XK_4, "AE04"},
    {23, XK_5, "AE05"},
    {22, XK_6, "AE06"},
    {26, XK_7, "AE07"},
    {28, XK_8, "AE08"},
    {25, XK_9, "AE09"},
    {27, XK_minus, "AE11"},
    {24, XK_equal, "AE12"},
    {33, XK_bracketleft, "AD11"},
    {30, XK_bracketright, "AD12"},
    {42, XK_backslash, "BKSL"},
    {41, XK_semicolon, "AC10"},
    {39, XK_apostrophe, "AC11"},
    {43, XK_comma, "AB08"},
    {47, XK_period, "AB09"},
    {44, XK_slash, "AB10"},
    {50, XK_grave, "TLDE"},
    {49, XK_space, {}},
    {48, XK_Tab, {}},
    {36, XK_Return, {}},
    {51, XK_BackSpace, {}},
    {117, XK_Delete, {}},
    {53, XK_Escape, {}},
    {123, XK_Left, {}},
    {124, XK_Right, {}},
    {125, XK_Down, {}},
    {126, XK_Up, {}},
    {115, XK_Home, {}},
    {119, XK_End, {}},
    {116, XK_Prior, {}},
    {121, XK_Next, {}},
    {122, XK_F1, {}},
    {120, XK_F2, {}},
    {99, XK_F3, {}},
    {118, XK_F4, {}},
    {96, XK_F5, {}},
    {97, XK_F6, {}},
    {98, XK_F7, {}},
    {100, XK_F8, {}},
    {101, XK_F9, {}},
    {109, XK_F10, {}},
    {103, XK_F11, {}},
    {111, XK_F12, {}},
    {105, XK_F13, {}},
    {107, XK_F14, {}},
    {113, XK_F15, {}},
    {106, XK_F16, {}},
    {64, XK_F17, {}},
    {79, XK_F18, {}},
    {80, XK_F19, {}},
    {90, XK_F20, {}},
}};

// The table must cover exactly the keys the app names, each once, or a stored shortcut on a named key
// could not be grabbed; a character key must also have its place for the layout fallback.
constexpr bool coversEveryNamedKey() {
    // Equal sizes together with exactly one match per named code leave no room for a stray row.
    if (rows.size() != KeyCode::all.size())
        return false;
    for (const auto& entry : KeyCode::all) {
        const auto matches = std::count_if(rows.begin(), rows.end(),
                                           [&](const Row& row) { return row.keyCode == entry.code; });
        if (matches != 1)
            return false;
    }
    for (const auto& row : rows) {
        const bool character =
            std::any_of(KeyCode::ansi.begin(), KeyCode::ansi.end(),
                        [&](const KeyCode::Entry& entry) { return entry.code == row.keyCode; });
        // Fails both ways round: a key in `KeyCode::ansi` without a place, and a place given to a
        // key outside it.
        if (character == row.keyName.empty())
            return false;
    }
    return true;
}
static_assert(coversEveryNamedKey());

// Null for an unknown code; otherwise the pointer is into the constant table and stays valid.
constexpr const Row* find(std::uint16_t keyCode) {
    for (const auto& row : rows)
        if (row.keyCode == keyCode)
            return &row;
    return nullptr;
}

} // namespace

std::optional<std::uint32_t> KeySymMap::keySym(std::uint16_t keyCode) {
    if (const auto* row = find(keyCode))
        return row->keySym;
    return std::nullopt;
}

std::optional<std::uint16_t> KeySymMap::keyCode(std::uint32_t keySym) {
    // Folds upper case onto the table's lower-case rows: `XK_M` (0x4d) - 0x41 + 0x61 is 0x6d,
    // `XK_m`, which gives code 46. Other shifted keysyms are not folded, so `XK_exclam` finds
    // nothing.
    if (keySym >= XK_A && keySym <= XK_Z)
        keySym = keySym - XK_A + XK_a;
    else if (keySym == XK_ISO_Left_Tab)
        keySym = XK_Tab;
    for (const auto& row : rows)
        if (row.keySym == keySym)
            return row.keyCode;
    return std::nullopt;
}

std::optional<std::string_view> KeySymMap::keyName(std::uint16_t keyCode) {
    // An empty name in the table becomes none, the same answer as for an unknown code: 49 (space)
    // gives none, 46 gives "AB07".
    if (const auto* row = find(keyCode); row && !row->keyName.empty())
        return row->keyName;
    return std::nullopt;
}

namespace {

struct ModifierBit {
    Shortcut::Modifiers modifier;
    std::uint32_t mask;
};

// Read by both `modifierMask` and `modifiers`, so a mask made from these four modifiers reads back
// as the same four.
constexpr std::array<ModifierBit, 4> modifierBits{{
    {Shortcut::Modifiers::control, ControlMask},
    {Shortcut::Modifiers::option, Mod1Mask},
    {Shortcut::Modifiers::shift, ShiftMask},
    {Shortcut::Modifiers::command, Mod4Mask},
}};

} // namespace

std::uint32_t KeySymMap::modifierMask(Shortcut::Modifiers modifiers) {
    std::uint32_t mask = 0;
    for (const auto& bit : modifierBits)
        if (modifiers.contains(bit.modifier))
            mask |= bit.mask;
    return mask;
}

Shortcut::Modifiers KeySymMap::modifiers(std::uint32_t state) {
    Shortcut::Modifiers held;
    // Walking the table rather than the state's bits is what drops Lock and the buttons: Control,
    // Lock and Mod4 (0x04 | 0x02 | 0x40 = 0x46) give control and command.
    for (const auto& bit : modifierBits)
        if ((state & bit.mask) != 0)
            held.insert(bit.modifier);
    return held;
}

} // namespace pelloro
