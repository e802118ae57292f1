// The keys the inbox's windows keep for themselves, before and after the page.
#include "Platform/WindowKeys.h"

#include <gtest/gtest.h>

namespace pelloro {
namespace {

using WindowKeys::Command;
using WindowKeys::Phase;
using WindowKeys::Press;

// Checks the command for a key press in either phase: before the page has seen the key, or after
// the page left it unused. Close and full screen are taken before the page, cancel only after it.
TEST(WindowKeys, Table) {
    struct Row {
        const char* what;
        Press press;
        Phase phase;
        Command command;
    };
    // A row names just the modifiers that are held. Ctrl+W must match exactly, so even Caps Lock
    // stops it, whereas F11 ignores Caps Lock but not Shift. Escape allows Shift but not Ctrl.
    const std::vector<Row> rows{
        {"Ctrl+W closes", {.key = "w", .control = true}, Phase::before, Command::close},
        {"Ctrl+Shift+W does not", {.key = "w", .control = true, .shift = true}, Phase::before, Command::none},
        {"Ctrl+Alt+W does not", {.key = "w", .control = true, .alt = true}, Phase::before, Command::none},
        {"Ctrl+Super+W does not", {.key = "w", .control = true, .super = true}, Phase::before, Command::none},
        {"Ctrl+W with Caps Lock does not",
         {.key = "w", .control = true, .capsLock = true},
         Phase::before,
         Command::none},
        {"W alone is the page's", {.key = "w"}, Phase::before, Command::none},
        {"Ctrl+W left to the page is not taken later",
         {.key = "w", .control = true},
         Phase::after,
         Command::none},
        {"F11 asks for full screen", {.key = "f11"}, Phase::before, Command::fullScreen},
        {"F11 with Caps Lock too", {.key = "f11", .capsLock = true}, Phase::before, Command::fullScreen},
        {"Shift+F11 does not", {.key = "f11", .shift = true}, Phase::before, Command::none},
        {"Ctrl+Super+F asks for full screen",
         {.key = "f", .control = true, .super = true},
         Phase::before,
         Command::fullScreen},
        {"Ctrl+F is the page's", {.key = "f", .control = true}, Phase::before, Command::none},
        {"Esc goes to the page first", {.key = "escape"}, Phase::before, Command::none},
        {"Esc the page left cancels", {.key = "escape"}, Phase::after, Command::cancel},
        {"Shift+Esc the page left cancels", {.key = "escape", .shift = true}, Phase::after, Command::cancel},
        {"Ctrl+Esc does not", {.key = "escape", .control = true}, Phase::after, Command::none},
        {"another key left by the page", {.key = "a"}, Phase::after, Command::none},
    };
    // A row that fails doesn't end the loop, and its `what` text tells which one it was.
    for (const auto& row : rows)
        EXPECT_EQ(WindowKeys::command(row.press, row.phase), row.command) << row.what;
}

} // namespace
} // namespace pelloro
