// What the app shows when a launch has finished, and how it tells a launch at login.
//
// The app delegate asks once, as the last step of its launch, and then does what the answer says:
// show the panel, open Settings, the Welcome window or the Move to Applications window, or nothing,
// and store `SettingsKeys::firstRunDone` first when the answer says so. Keeping the choice a pure function of
// the launch's facts lets every rule be tested without windows.
//
//   LaunchChoice::Facts facts{.arguments = arguments, .launchedAtLogin = loginTest, ...};
//   auto choice = LaunchChoice::decide(facts);
//   if (choice.marksFirstRunDone) SettingsKeys::firstRunDone.write(settings, true);
//
// On Linux the desktop tells a program nothing about why it started: our autostart entry passes
// `loginFlag`, and a launch in the first 180 seconds after boot counts as well, for entries that do not
// pass it (one the user made in the desktop's startup settings). Plain values; any thread.
#pragma once

#include "Pelloro/Install/DesktopEntry.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pelloro {

struct LaunchChoice {
    enum class Show { panel, settings, nothing, firstRun, moveToApplications };

    // The flags a launch may carry. A flag counts when any argument equals it exactly, the program
    // path included; position does not matter.
    static constexpr std::string_view showFlag = "--show";
    static constexpr std::string_view settingsFlag = "--settings";
    static constexpr std::string_view backgroundFlag = "--background";
    // Toggles the panel of the copy that runs; a first start with it shows the panel. For desktops
    // where the global shortcut cannot be had, bound to a key in the desktop's own settings.
    static constexpr std::string_view toggleFlag = "--toggle";
    // Passed only by the autostart entry that open at login writes.
    static constexpr std::string_view loginFlag = DesktopEntry::loginFlag;

    // A launch within this many seconds after boot counts as a launch at login.
    static constexpr double loginUptimeLimit = 180;

    struct Facts {
        // The whole command line, program path first.
        std::vector<std::string> arguments;
        // Asked only when the arguments leave the choice to it: never with "--show", "--settings" or
        // "--background" present. Unset counts as false.
        std::function<bool()> launchedAtLogin;
        bool updatesItself = false;  // the self-update runs in this copy
        bool inApplications = false; // the copy lies in an Applications folder
        bool firstRunDone = false;   // stored `SettingsKeys::firstRunDone`
        bool showInMenuBar = true;   // the model's `showInMenuBar`
    };

    Show show = Show::nothing;
    // Store true under `SettingsKeys::firstRunDone` before showing anything.
    bool marksFirstRunDone = false;

    friend bool operator==(const LaunchChoice&, const LaunchChoice&) = default;

    // The first rule that applies wins: "--show", "--settings" (marks the first run done), "--toggle"
    // (shows the panel),
    // "--background" (marks it) or a login launch (does not), then the Welcome or Settings or nothing
    // for a copy that cannot or need not move, else the Move to Applications window.
    static LaunchChoice decide(const Facts& facts);

    // Whether `flag` is one of `arguments`, compared exactly.
    static bool hasFlag(const std::vector<std::string>& arguments, std::string_view flag);

    // A login launch: the autostart entry's flag is present, or the system has been up for less than
    // `loginUptimeLimit` seconds. An uptime that is not a number is no evidence of a login.
    static bool launchedAtLogin(bool loginFlagPresent, double uptimeSeconds);

    // What a start while another copy runs asks of that copy, by the same first-rule-wins order.
    enum class SecondStart { reopen, show, settings, toggle };
    static SecondStart secondStart(const std::vector<std::string>& arguments);
    // The arguments a second start hands to the copy that runs: the flags `secondStart` reads, in
    // their order; nothing else of the command line leaves the process.
    static std::vector<std::string> handedOver(const std::vector<std::string>& arguments);

    // What the Move to Applications window leads to when the user declines or closes it, with
    // `SettingsKeys::firstRunDone` as stored at that moment: the Welcome window on a first run, else nothing.
    static Show afterMoveDeclined(bool firstRunDone);
};

} // namespace pelloro
