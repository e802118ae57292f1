#include "Pelloro/Windows/ToggleCommand.h"

#include <gtest/gtest.h>

namespace pelloro {
namespace {

// The desktop's custom shortcut reads the command as a shell does: a path with spaces or quotes still
// names the one program.
TEST(ToggleCommand, ThePathIsQuotedWhenAShellWouldReadIt) {
    struct Row {
        const char* executable;
        const char* command;
    };
    const Row rows[] = {
        {"/home/ann/Applications/Pelloro/pelloro", "/home/ann/Applications/Pelloro/pelloro --toggle"},
        {"/home/ann/My Apps/pelloro", "'/home/ann/My Apps/pelloro' --toggle"},
        {"/home/ann/Ann's/pelloro", "'/home/ann/Ann'\\''s/pelloro' --toggle"},
        {"/opt/$HOME/pelloro", "'/opt/$HOME/pelloro' --toggle"},
        {"/opt/a;b/pelloro", "'/opt/a;b/pelloro' --toggle"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(toggleCommand(row.executable), row.command) << row.executable;
}

} // namespace
} // namespace pelloro
