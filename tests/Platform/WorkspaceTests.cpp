// Which settings program opens the notification and login-item settings on which desktop.
#include "Platform/Workspace.h"

#include <gtest/gtest.h>

#include <set>

namespace pelloro {
namespace {

using Command = std::optional<std::vector<std::string>>;
using Pane = Workspace::Pane;

// One row of the table. `installed` is all the test's lookup will find, `expected` is the program
// followed by its arguments, and nullopt means that no program should be offered. gtest appends
// `name` to the test's own, so it must be unique among the rows and hold only letters, digits or
// underscores.
struct Case {
    std::string name;
    Pane pane;
    std::string desktops;
    std::set<std::string> installed;
    Command expected;
};

class SettingsCommand : public ::testing::TestWithParam<Case> {};

TEST_P(SettingsCommand, PicksTheRunningDesktopsInstalledProgram) {
    const auto& c = GetParam();
    // Answers from the row's set instead of the machine's own programs, so the result is the same
    // wherever the test runs.
    auto installed = [&](const std::string& program) { return c.installed.count(program) > 0; };
    EXPECT_EQ(Workspace::settingsCommand(c.pane, c.desktops, installed), c.expected);
}

// Holds both settings programs of KDE, so the kdeAnyCase row also shows that systemsettings is
// chosen ahead of systemsettings5.
const std::set<std::string> everything{"gnome-control-center", "gnome-tweaks", "systemsettings",
                                       "systemsettings5", "xfce4-notifyd-config", "xfce4-session-settings"};

// The desktops string is a colon-separated list tried from the left. For Budgie:GNOME:KDE with
// only systemsettings installed, Budgie yields nothing, GNOME's program is missing, and KDE's
// command is the answer.
INSTANTIATE_TEST_SUITE_P(
    Workspace, SettingsCommand,
    ::testing::Values(
        Case{"gnomeNotifications", Pane::notifications, "GNOME", everything,
             std::vector<std::string>{"gnome-control-center", "notifications"}},
        Case{"ubuntuSessionIsGnome", Pane::notifications, "ubuntu:GNOME", everything,
             std::vector<std::string>{"gnome-control-center", "notifications"}},
        Case{"gnomeLoginItemsNeedTweaks", Pane::loginItems, "GNOME", {"gnome-control-center"}, std::nullopt},
        Case{"gnomeLoginItems", Pane::loginItems, "GNOME", everything, std::vector<std::string>{"gnome-tweaks"}},
        Case{"kdeAnyCase", Pane::notifications, "kde", everything,
             std::vector<std::string>{"systemsettings", "kcm_notifications"}},
        Case{"plasmaFive", Pane::loginItems, "KDE", {"systemsettings5"},
             std::vector<std::string>{"systemsettings5", "kcm_autostart"}},
        Case{"xfce", Pane::loginItems, "XFCE", everything, std::vector<std::string>{"xfce4-session-settings"}},
        Case{"firstDesktopWithAProgramWins", Pane::notifications, "Budgie:GNOME:KDE", {"systemsettings"},
             std::vector<std::string>{"systemsettings", "kcm_notifications"}},
        Case{"unknownDesktop", Pane::notifications, "i3", everything, std::nullopt},
        Case{"noDesktop", Pane::loginItems, "", everything, std::nullopt},
        Case{"emptyParts", Pane::notifications, "::GNOME:", everything,
             std::vector<std::string>{"gnome-control-center", "notifications"}}),
    [](const auto& param) { return param.param.name; });

} // namespace
} // namespace pelloro
