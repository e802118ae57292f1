/*
 * Checks Shortcut, a key code together with a set of modifier bits: its texts, the refusals of
 * problem, the warnings of knownClash, the Carbon mask, the stored JSON and the hash. Most tests
 * walk a table of shortcuts built with make. Modifier bits without a meaning turn up throughout,
 * because the type keeps them in storage and in comparisons, while the texts and the mask pass
 * over them.
 */
#include "PelloroCore/Shortcut.h"

#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <unordered_set>

using namespace pelloro;

namespace {

using Mods = Shortcut::Modifiers;
constexpr Mods none{0};
// The raw bits are 1, 2, 4 and 8 in this order. Tables below also use raw numbers: 9 is control
// and command, 24 is command plus the unknown bit 16, and -1 has all bits set.
constexpr Mods ctrl = Mods::control;
constexpr Mods opt = Mods::option;
constexpr Mods shift = Mods::shift;
constexpr Mods cmd = Mods::command;

Shortcut make(std::uint16_t keyCode, Mods modifiers) {
    return Shortcut{keyCode, modifiers};
}

// The key code of A is 0, so zero is a real key and cannot stand for "no key".
constexpr std::uint16_t k = 40, a = 0, f5 = 96;
// Shift is missing from the list on purpose of the rule: Shift with a letter still types that
// letter, so it guards nothing.
const char* const typedKey = "Use Ctrl, Alt or Super with the key, so it doesn't take away a key you type.";

TEST(Shortcut, StandardIsControlCommandM) {
    EXPECT_EQ(Shortcut::standard.keyCode, 46);
    EXPECT_EQ(Shortcut::standard.modifiers.rawValue, 9);
    EXPECT_EQ(Shortcut::standard.display(), "Ctrl+Super+M");
}

TEST(Shortcut, DisplaysModifiersInFixedOrderThenTheKey) {
    struct Case {
        Shortcut shortcut;
        std::optional<std::string_view> keyName;
        const char* text;
    };
    // The order of the names is fixed, whatever order the set was put together in: command | shift
    // | option | control still begins with Ctrl. A code that has no name is shown by its number,
    // as in "Key 200".
    const Case cases[] = {
        {make(KeyCode::space, cmd), std::nullopt, "Super+Space"},
        {make(200, cmd), std::nullopt, "Super+Key 200"},
        {make(65535, none), std::nullopt, "Key 65535"},
        {make(a, cmd | shift | opt | ctrl), std::nullopt, "Ctrl+Alt+Shift+Super+A"},
        {make(k, Mods{24}), std::nullopt, "Super+K"},                // the unknown bit shows nothing
        {make(k, Mods{-1}), std::nullopt, "Ctrl+Alt+Shift+Super+K"}, // every bit set
        {make(41, opt | cmd), std::string_view("Ö"), "Alt+Super+Ö"}, // the layout's name wins
        {make(KeyCode::space, ctrl), std::string_view(""), "Ctrl"},  // an empty given name is still given
        {make(KeyCode::space, Mods{}), std::nullopt, "Space"},       // no modifier, no "+"
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.shortcut.display(c.keyName), c.text) << c.text;
}

// Reports keep the compact symbol form they always had, whatever the layout and however the
// desktop names the modifiers; the key caps get one name per modifier, in the desktop's order.
TEST(Shortcut, ReportsKeepTheSymbolFormAndCapsNameEachModifier) {
    EXPECT_EQ(Shortcut::standard.reportText(), "⌃⌘M");
    EXPECT_EQ(make(KeyCode::space, cmd | shift | opt | ctrl).reportText(), "⌃⌥⇧⌘Space");
    EXPECT_EQ(make(k, cmd | ctrl).modifierNames(), (std::vector<std::string_view>{"Ctrl", "Super"}));
    // Raw -1 sets far more than four bits, yet only the four known ones give a name.
    EXPECT_EQ(make(k, Mods{-1}).modifierNames(),
              (std::vector<std::string_view>{"Ctrl", "Alt", "Shift", "Super"}));
    EXPECT_TRUE(make(k, Mods{}).modifierNames().empty());
}

TEST(Shortcut, DisplayAsksTheLayoutLookupFirst) {
    // Counts the calls, so that a text built by asking the layout twice would fail the test.
    int asked = 0;
    Shortcut::LayoutName german = [&](std::uint16_t code) -> std::optional<std::string> {
        ++asked;
        EXPECT_EQ(code, 16);
        return "Z";
    };
    EXPECT_EQ(make(16, ctrl | cmd).display(german), "Ctrl+Super+Z");
    EXPECT_EQ(asked, 1);

    // Code 16 is Z for the lookup above and Y by the built-in name. A lookup that finds nothing
    // and an empty LayoutName both fall back to the built-in one.
    Shortcut::LayoutName nothing = [](std::uint16_t) { return std::optional<std::string>(); };
    EXPECT_EQ(make(16, ctrl | cmd).display(nothing), "Ctrl+Super+Y");
    EXPECT_EQ(make(16, ctrl | cmd).display(Shortcut::LayoutName{}), "Ctrl+Super+Y");
}

TEST(Shortcut, RefusesModifierKeysAndUnguardedTypingKeys) {
    struct Case {
        Shortcut shortcut;
        const char* problem; // nullptr: accepted
    };
    // The check for modifier keys comes first and ignores the modifiers held, so 54 with none asks
    // for a key and does not give typedKey. Other keys need control, option or command, except
    // function keys such as F5 and F20, which pass alone or with Shift.
    const Case cases[] = {
        {make(56, ctrl), "Add a key to the modifiers."},
        {make(54, none), "Add a key to the modifiers."},
        {make(63, ctrl | opt | shift | cmd), "Add a key to the modifiers."},
        {make(a, shift), typedKey},
        {make(a, none), typedKey},
        {make(KeyCode::escape, none), typedKey},
        {make(a, Mods{16}), typedKey}, // an unknown bit guards nothing
        {make(KeyCode::space, shift), typedKey},
        {make(f5, none), nullptr},
        {make(f5, shift), nullptr},
        {make(90, none), nullptr}, // F20
        {make(KeyCode::space, opt), nullptr},
        {make(a, ctrl), nullptr},
        {make(a, cmd), nullptr},
        {make(200, opt), nullptr},
    };
    for (const auto& c : cases) {
        auto problem = c.shortcut.problem();
        // nullptr marks an accepted shortcut and must not be compared as text, hence the two
        // branches.
        if (c.problem)
            EXPECT_EQ(problem, c.problem) << c.shortcut.display();
        else
            EXPECT_EQ(problem, std::nullopt) << c.shortcut.display();
    }
}

// On Linux apps' own commands are on Ctrl, and the desktop keeps Alt with a few keys, Super with common
// letters and Ctrl+Alt; Super with another letter is free.
TEST(Shortcut, WarnsOfShortcutsTheDesktopOrMostAppsUse) {
    // Function keys form no closed range of codes: forwardDelete is 117 and lies between f12 at
    // 111 and f1 at 122. Testing by range would take Ctrl+Alt+Delete for a switch to a text
    // console.
    constexpr std::uint16_t c = 8, q = 12, v = 9, z = 6, t = 17, l = 37, one = 18, nine = 25, f1 = 122,
                            f4 = 118, f12 = 111, f13 = 105, forwardDelete = 117, left = 123;
    struct Case {
        Shortcut shortcut;
        const char* clash; // nullptr: none
    };
    // Modifiers have to match as a whole set: D with command is a clash, D with command, option
    // and shift is not, and an unknown bit prevents a match too. Control alone gets the general
    // sentence even for a key without a name, such as 200, but Tab and Space have sentences of
    // their own that must win over it.
    const Case cases[] = {
        {make(c, ctrl), "Most apps use Ctrl+C for one of their own commands."},
        {make(q, ctrl), "Most apps use Ctrl+Q for one of their own commands."},
        {make(v, ctrl), "Most apps use Ctrl+V for one of their own commands."},
        {make(KeyCode::escape, ctrl), "Most apps use Ctrl+⎋ for one of their own commands."},
        {make(200, ctrl), "Most apps use Ctrl+Key 200 for one of their own commands."},
        {make(z, ctrl | shift), "Redo uses Ctrl+Shift+Z."},
        {make(c, ctrl | shift), "Terminals copy with Ctrl+Shift+C."},
        {make(v, ctrl | shift), "Terminals paste with Ctrl+Shift+V."},
        {make(KeyCode::tab, ctrl), "Switching tabs uses this."},
        {make(KeyCode::space, ctrl), "Switching input sources uses this."},
        {make(KeyCode::space, cmd), "Switching input sources uses this."},
        {make(KeyCode::tab, opt), "Switching windows uses this."},
        {make(KeyCode::tab, opt | shift), "Switching windows uses this."},
        {make(KeyCode::tab, cmd), "Switching apps uses this."},
        {make(f4, opt), "Closing a window uses Alt+F4."},
        {make(KeyCode::space, opt), "The window menu uses Alt+Space."},
        {make(a, cmd), "Showing your apps uses Super+A."},
        {make(KeyCode::d, cmd), "Showing the desktop uses Super+D."},
        {make(l, cmd), "Locking the screen uses Super+L."},
        {make(left, cmd), "Arranging windows uses this."},
        {make(one, cmd), "Starting the apps in your desktop's panel uses this."},
        {make(nine, cmd), "Starting the apps in your desktop's panel uses this."},
        {make(forwardDelete, ctrl | opt), "Logging out uses Ctrl+Alt+Delete."},
        {make(t, ctrl | opt), "Opening a terminal uses Ctrl+Alt+T."},
        {make(left, ctrl | opt), "Switching workspaces uses this."},
        {make(f1, ctrl | opt), "Switching to a text console uses this."},
        {make(f12, ctrl | opt), "Switching to a text console uses this."},
        {make(k, cmd), nullptr}, // Super with a letter the desktop leaves alone
        {make(KeyCode::m, cmd), nullptr},
        {make(q, cmd), nullptr},
        {make(k, shift | cmd), nullptr},
        {make(k, ctrl | opt), nullptr},
        {make(f13, ctrl | opt), nullptr},
        {make(KeyCode::escape, opt | cmd), nullptr},
        {make(k, Mods{1 | 16}), nullptr},              // control plus an unknown bit
        {make(KeyCode::space, Mods{8 | 16}), nullptr}, // an extra bit never matches a row
        {make(KeyCode::tab, opt | cmd), nullptr},
        {Shortcut::standard, nullptr},
        {make(KeyCode::d, cmd | opt | shift), nullptr},
    };
    // A clash is a warning and no refusal: Space with option is accepted by problem in the test
    // above and still gets a sentence here.
    for (const auto& row : cases) {
        auto clash = row.shortcut.knownClash();
        if (row.clash)
            EXPECT_EQ(clash, row.clash) << row.shortcut.display();
        else
            EXPECT_EQ(clash, std::nullopt) << row.shortcut.display();
    }
}

TEST(Shortcut, CarbonMaskHasTheKnownModifiersOnly) {
    struct Case {
        std::int64_t raw;
        std::uint32_t mask;
    };
    // Each bit is mapped on its own, as the order differs between the two forms: control goes from
    // 1 to 0x1000 and command from 8 to 0x100, so 9 becomes 0x1100. Unknown bits are dropped, so
    // 24 gives only command's 0x100, and the minimum, which has just the top bit set, gives 0.
    const Case cases[] = {
        {0, 0},
        {1, 0x1000},
        {2, 0x800},
        {4, 0x200},
        {8, 0x100},
        {9, 0x1100},
        {15, 0x1b00},
        {16, 0},
        {24, 0x100},
        {-1, 0x1b00},
        {std::numeric_limits<std::int64_t>::min(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(make(a, Mods{c.raw}).carbonModifiers(), c.mask) << c.raw;
}

TEST(Shortcut, StoredFormIsExactlyKeyCodeAndModifiers) {
    // The text itself is compared, not the parsed object, so the order of the keys and the absence
    // of spaces belong to the form. Modifiers are stored as the raw sum: 2 + 8 is 10 for option
    // and command.
    EXPECT_EQ(Shortcut::standard.encode(), R"({"keyCode":46,"modifiers":9})");
    EXPECT_EQ(make(40, opt | cmd).encode(), R"({"keyCode":40,"modifiers":10})");
}

TEST(Shortcut, StoredFormRoundTrips) {
    // Unknown bits must survive storing: 24 comes back as 24 and is not reduced to 8. The extreme
    // values make sure that the full signed 64-bit range goes through unchanged.
    const Shortcut shortcuts[] = {
        Shortcut::standard,
        make(0, none),
        make(65535, Mods{-1}),
        make(KeyCode::space, Mods{std::numeric_limits<std::int64_t>::max()}),
        make(1, Mods{std::numeric_limits<std::int64_t>::min()}),
        make(k, Mods{24}),
    };
    for (const auto& shortcut : shortcuts) {
        EXPECT_EQ(Shortcut::decode(shortcut.encode()), shortcut) << shortcut.encode();
        EXPECT_EQ(Shortcut::fromJSON(shortcut.toJSON()), shortcut) << shortcut.encode();
    }
}

TEST(Shortcut, DecodingReadsOnlyWholeNumbersInRange) {
    struct Case {
        const char* stored;
        std::optional<Shortcut> shortcut;
    };
    // The value counts and not its spelling, so 46.0 and 9e0 are read while 46.5 and "46" are not.
    // A key code must lie within 0 to 65535, and modifiers must fit a signed 64-bit integer. 1e19
    // is whole but above that limit of about 9.2e18, so it needs a range check before conversion,
    // which is undefined for a double out of range. Unreadable text gives nullopt like a wrong
    // value does, not an exception.
    const Case cases[] = {
        {R"({"keyCode":46,"modifiers":9})", Shortcut::standard},
        {R"({"modifiers":9,"keyCode":46,"extra":[1,2]})", Shortcut::standard},
        {R"({"keyCode":46.0,"modifiers":9e0})", Shortcut::standard},
        {R"({"keyCode":65535,"modifiers":-9223372036854775808})",
         make(65535, Mods{std::numeric_limits<std::int64_t>::min()})},
        {R"({"keyCode":0,"modifiers":9223372036854775807})",
         make(0, Mods{std::numeric_limits<std::int64_t>::max()})},
        {R"({"keyCode":46})", std::nullopt},
        {R"({"modifiers":9})", std::nullopt},
        {R"({"keyCode":-1,"modifiers":9})", std::nullopt},
        {R"({"keyCode":65536,"modifiers":9})", std::nullopt},
        {R"({"keyCode":46.5,"modifiers":9})", std::nullopt},
        {R"({"keyCode":"46","modifiers":9})", std::nullopt},
        {R"({"keyCode":null,"modifiers":9})", std::nullopt},
        {R"({"keyCode":true,"modifiers":9})", std::nullopt},
        {R"({"keyCode":46,"modifiers":9.5})", std::nullopt},
        {R"({"keyCode":46,"modifiers":9223372036854775808})", std::nullopt},
        {R"({"keyCode":46,"modifiers":18446744073709551615})", std::nullopt},
        {R"({"keyCode":46,"modifiers":1e19})", std::nullopt},
        {R"({"keyCode":46,"modifiers":-1e300})", std::nullopt},
        {R"({"keyCode":1e400,"modifiers":9})", std::nullopt},
        {R"({"keyCode":46,"modifiers":{}})", std::nullopt},
        {R"([46,9])", std::nullopt},
        {R"("⌃⌘M")", std::nullopt},
        {"null", std::nullopt},
        {"", std::nullopt},
        {R"({"keyCode":46,"modifiers":9)", std::nullopt},
        {"\xff\xfe", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Shortcut::decode(c.stored), c.shortcut) << c.stored;
}

TEST(Shortcut, EqualityAndHashUseBothFields) {
    EXPECT_EQ(make(46, ctrl | cmd), Shortcut::standard);
    EXPECT_NE(make(46, cmd), Shortcut::standard);
    EXPECT_NE(make(45, ctrl | cmd), Shortcut::standard);
    // Equal shortcuts must hash alike, or the set below could not find them. Different ones may
    // collide, so unequal hashes are not demanded.
    EXPECT_EQ(std::hash<Shortcut>{}(make(46, ctrl | cmd)), std::hash<Shortcut>{}(Shortcut::standard));

    std::unordered_set<Shortcut> seen{Shortcut::standard, make(46, cmd), make(45, ctrl | cmd)};
    // Two of the three differ from standard in a single field, so ignoring either field in the
    // comparison would make the set smaller.
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen.contains(make(46, Mods{9})));
}

TEST(Shortcut, ModifiersBehaveAsAnOptionSet) {
    Mods held;
    EXPECT_TRUE(held.isEmpty());
    held.insert(cmd);
    held.insert(Mods{32});
    EXPECT_TRUE(held.contains(cmd));
    // contains asks for all the given bits, so holding command alone is not enough for control and
    // command together.
    EXPECT_FALSE(held.contains(ctrl | cmd));
    held.remove(cmd);
    // remove clears just the bits it is given, so the unknown 32 stays and the set is not empty.
    EXPECT_EQ(held.rawValue, 32);
}

} // namespace
