#include "PelloroCore/Shortcut.h"

#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <unordered_set>

using namespace pelloro;

namespace {

using Mods = Shortcut::Modifiers;
constexpr Mods none{0};
constexpr Mods ctrl = Mods::control;
constexpr Mods opt = Mods::option;
constexpr Mods shift = Mods::shift;
constexpr Mods cmd = Mods::command;

Shortcut make(std::uint16_t keyCode, Mods modifiers) {
    return Shortcut{keyCode, modifiers};
}

constexpr std::uint16_t k = 40, a = 0, f5 = 96;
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
    EXPECT_EQ(make(k, Mods{-1}).modifierNames(),
              (std::vector<std::string_view>{"Ctrl", "Alt", "Shift", "Super"}));
    EXPECT_TRUE(make(k, Mods{}).modifierNames().empty());
}

TEST(Shortcut, DisplayAsksTheLayoutLookupFirst) {
    int asked = 0;
    Shortcut::LayoutName german = [&](std::uint16_t code) -> std::optional<std::string> {
        ++asked;
        EXPECT_EQ(code, 16);
        return "Z";
    };
    EXPECT_EQ(make(16, ctrl | cmd).display(german), "Ctrl+Super+Z");
    EXPECT_EQ(asked, 1);

    Shortcut::LayoutName nothing = [](std::uint16_t) { return std::optional<std::string>(); };
    EXPECT_EQ(make(16, ctrl | cmd).display(nothing), "Ctrl+Super+Y");
    EXPECT_EQ(make(16, ctrl | cmd).display(Shortcut::LayoutName{}), "Ctrl+Super+Y");
}

TEST(Shortcut, RefusesModifierKeysAndUnguardedTypingKeys) {
    struct Case {
        Shortcut shortcut;
        const char* problem; // nullptr: accepted
    };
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
        if (c.problem)
            EXPECT_EQ(problem, c.problem) << c.shortcut.display();
        else
            EXPECT_EQ(problem, std::nullopt) << c.shortcut.display();
    }
}

TEST(Shortcut, WarnsOfShortcutsTheDesktopOrMostAppsUse) {
    struct Case {
        Shortcut shortcut;
        const char* clash; // nullptr: none
    };
    const Case cases[] = {
        {make(KeyCode::d, opt | cmd), "Hiding the Dock uses Alt+Super+D."},
        {make(KeyCode::f, ctrl | cmd), "Full screen uses Ctrl+Super+F."},
        {make(KeyCode::q, shift | cmd), "Logging out uses Shift+Super+Q."},
        {make(KeyCode::q, ctrl | cmd), "Locking the screen uses Ctrl+Super+Q."},
        {make(KeyCode::three, shift | cmd), "Screenshots use this."},
        {make(KeyCode::four, shift | cmd), "Screenshots use this."},
        {make(KeyCode::five, shift | cmd), "Screenshots use this."},
        {make(KeyCode::slash, shift | cmd), "Every app's Help menu uses Shift+Super+/."},
        {make(KeyCode::tab, cmd), "Switching apps uses this."},
        {make(KeyCode::tab, shift | cmd), "Switching apps uses this."},
        {make(KeyCode::space, ctrl), "Switching input sources uses this."},
        {make(KeyCode::space, ctrl | opt), "Switching input sources uses this."},
        {make(KeyCode::space, cmd), "Spotlight uses Super+Space."},
        {make(KeyCode::space, ctrl | cmd), "The emoji picker uses Ctrl+Super+Space."},
        {make(KeyCode::space, opt | cmd), "Finder search uses Alt+Super+Space."},
        {make(KeyCode::space, shift | cmd), "1Password uses Shift+Super+Space."},
        {make(KeyCode::escape, opt | cmd), "Force Quit uses Alt+Super+Esc."},
        {make(k, cmd), "Most apps use Super+K for one of their own commands."},
        {make(KeyCode::escape, cmd), "Most apps use Super+⎋ for one of their own commands."},
        {make(200, cmd), "Most apps use Super+Key 200 for one of their own commands."},
        {make(KeyCode::m, cmd), "Most apps use Super+M for one of their own commands."},
        {make(k, shift | cmd), nullptr},
        {make(k, Mods{24}), nullptr},                  // command plus an unknown bit
        {make(KeyCode::space, Mods{9 | 16}), nullptr}, // an extra bit never matches a row
        {make(KeyCode::space, opt), nullptr},
        {make(KeyCode::tab, opt | cmd), nullptr},
        {Shortcut::standard, nullptr},
        {make(KeyCode::d, cmd | opt | shift), nullptr},
    };
    for (const auto& c : cases) {
        auto clash = c.shortcut.knownClash();
        if (c.clash)
            EXPECT_EQ(clash, c.clash) << c.shortcut.display();
        else
            EXPECT_EQ(clash, std::nullopt) << c.shortcut.display();
    }
}

TEST(Shortcut, CarbonMaskHasTheKnownModifiersOnly) {
    struct Case {
        std::int64_t raw;
        std::uint32_t mask;
    };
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
    EXPECT_EQ(Shortcut::standard.encode(), R"({"keyCode":46,"modifiers":9})");
    EXPECT_EQ(make(40, opt | cmd).encode(), R"({"keyCode":40,"modifiers":10})");
}

TEST(Shortcut, StoredFormRoundTrips) {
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
    EXPECT_EQ(std::hash<Shortcut>{}(make(46, ctrl | cmd)), std::hash<Shortcut>{}(Shortcut::standard));

    std::unordered_set<Shortcut> seen{Shortcut::standard, make(46, cmd), make(45, ctrl | cmd)};
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen.contains(make(46, Mods{9})));
}

TEST(Shortcut, ModifiersBehaveAsAnOptionSet) {
    Mods held;
    EXPECT_TRUE(held.isEmpty());
    held.insert(cmd);
    held.insert(Mods{32});
    EXPECT_TRUE(held.contains(cmd));
    EXPECT_FALSE(held.contains(ctrl | cmd));
    held.remove(cmd);
    EXPECT_EQ(held.rawValue, 32);
}

} // namespace
