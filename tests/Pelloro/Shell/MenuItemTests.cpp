/*
 * Checks how a key and its modifiers become a GTK accelerator string, and that the functions that
 * make menu items keep the kind, command and closure they are given. The free function
 * accelerator() is tested with a table; made items reach the same format through their own
 * accelerator().
 */
#include "Pelloro/Shell/MenuItem.h"

#include <gtest/gtest.h>

using namespace pelloro;
using Modifiers = Shortcut::Modifiers;

namespace {

// The modifier bits are control 1, option 2, shift 4 and command 8, so 15 sets the four of them
// and -1 sets those plus every bit without a meaning. Command comes out as Control and control as
// Super, in the fixed order Control, Shift, Alt, Super.
TEST(MenuItem, AcceleratorMapping) {
    struct Case {
        const char* key;
        Modifiers modifiers;
        std::optional<std::string> expected;
    };
    // A capital letter is lowered without adding Shift, and punctuation becomes a GTK key name: a
    // bare "<" would otherwise read as the start of a modifier. Longer text such as "F1" gives
    // nothing.
    for (const auto& [key, modifiers, expected] : {
             Case{"q", Modifiers::command, "<Control>q"},
             Case{",", Modifiers::command, "<Control>comma"},
             Case{"z", Modifiers::shift | Modifiers::command, "<Control><Shift>z"},
             Case{"v", Modifiers::option | Modifiers::shift | Modifiers::command, "<Control><Shift><Alt>v"},
             // Control and command never share a key.
             Case{"f", Modifiers::control | Modifiers::command, "<Control><Super>f"},
             Case{"m", Modifiers::control, "<Super>m"},
             Case{"m", Modifiers{15}, "<Control><Shift><Alt><Super>m"},
             Case{"m", Modifiers{}, "m"},
             // Bits without a meaning are dropped, not mapped to some key.
             Case{"m", Modifiers{8 | 16 | (std::int64_t{1} << 62)}, "<Control>m"},
             Case{"m", Modifiers{-1}, "<Control><Shift><Alt><Super>m"},
             Case{"+", Modifiers::command, "<Control>plus"},
             Case{"=", Modifiers::command, "<Control>equal"},
             Case{"-", Modifiers::command, "<Control>minus"},
             Case{"0", Modifiers::command, "<Control>0"},
             Case{"Q", Modifiers::command, "<Control>q"},
             Case{" ", Modifiers::option, "<Alt>space"},
             Case{"\\", Modifiers::command, "<Control>backslash"},
             Case{"⇥", Modifiers::control, "<Super>Tab"},
             Case{"⇟", Modifiers::command, "<Control>Page_Down"},
             // Nothing GTK could bind.
             Case{"", Modifiers::command, std::nullopt},
             Case{"F1", Modifiers::command, std::nullopt},
             Case{"qq", Modifiers::command, std::nullopt},
             Case{"é", Modifiers::command, std::nullopt},
             Case{"<", Modifiers{}, "less"},
             Case{std::string_view("\0", 1).data(), Modifiers::command, std::nullopt},
         })
        EXPECT_EQ(accelerator(key, modifiers), expected) << key;
}

TEST(MenuItem, MadeItemsKeepTheirParts) {
    int runs = 0;
    MenuItem reload = MenuItem::action("Reload", "r", [&] { ++runs; });
    EXPECT_EQ(reload.kind, MenuItem::Kind::action);
    // No modifiers were passed, so this is the default of action().
    EXPECT_EQ(reload.modifiers, Modifiers::command);
    EXPECT_EQ(reload.accelerator(), "<Control>r");
    reload.run();
    // Exactly one run also shows that making the item did not call the closure.
    EXPECT_EQ(runs, 1);

    // An empty key gives no accelerator; an empty closure does nothing when chosen.
    MenuItem quiet = MenuItem::action("About Pelloro", "", nullptr);
    EXPECT_EQ(quiet.accelerator(), std::nullopt);
    EXPECT_NO_THROW(quiet.run());

    MenuItem redo = MenuItem::editing("Redo", "Redo", "z", Modifiers::shift | Modifiers::command);
    EXPECT_EQ(redo.kind, MenuItem::Kind::editing);
    EXPECT_EQ(redo.command, "Redo");
    EXPECT_EQ(redo.accelerator(), "<Control><Shift>z");

    EXPECT_EQ(MenuItem::separator().kind, MenuItem::Kind::separator);
    EXPECT_EQ(MenuItem::separator().accelerator(), std::nullopt);
}

} // namespace
