// Starting the app again from another copy once this process has ended: after a move into
// Applications and after an update.
//
// A small "/bin/sh" script waits for this process to end and then starts the app at the given
// "Pelloro.app" folder with the given arguments. The script reads the app's folder as $0, the pid to
// wait for as $1 and the app's arguments after them, so no path or argument is ever spliced into its
// text.
//
//   Relaunch::start(runner, reporter, newCopy, {"--show"}, getpid());   // then quit
//
// Threading: main thread (it reports a failed start).
#pragma once

#include "Pelloro/Services/Reporter.h"
#include "Platform/ProcessRunner.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pelloro::Relaunch {

// The new copy's output goes to the journal when systemd-cat can reach one, else it is added to
// $XDG_STATE_HOME/Pelloro/pelloro.log (~/.local/state by default; the folder made 0700), so that what
// it says at its start is never lost.
inline constexpr std::string_view script =
    "app=$0; pid=$1; shift; "
    "while /bin/kill -0 \"$pid\" 2>/dev/null; do /bin/sleep 0.2; done; /bin/sleep 0.5; "
    "case $XDG_STATE_HOME in /*) state=$XDG_STATE_HOME/Pelloro ;; *) state=$HOME/.local/state/Pelloro ;; "
    "esac; "
    "for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do "
    "if [ -x \"$app/Contents/MacOS/Pelloro\" ]; then "
    "if command -v systemd-cat >/dev/null 2>&1 && systemd-cat -t pelloro /bin/true 2>/dev/null; then "
    "systemd-cat -t pelloro \"$app/Contents/MacOS/Pelloro\" \"$@\" </dev/null & "
    "else (umask 077; /bin/mkdir -p \"$state\"); "
    "\"$app/Contents/MacOS/Pelloro\" \"$@\" </dev/null >>\"$state/pelloro.log\" 2>&1 & fi; break; fi; "
    "/bin/sleep 1; done";

// The arguments of "/bin/sh" that run the script for `app`, `pid` and `arguments`.
std::vector<std::string> command(const std::filesystem::path& app, long pid,
                                 const std::vector<std::string>& arguments);

// Starts the script, detached, to wait for `pid`. Never throws: a failed start is reported ("relaunch
// failed"). The caller quits right after.
void start(ProcessRunner& runner, Reporter& reporter, const std::filesystem::path& app,
           const std::vector<std::string>& arguments, long pid);

} // namespace pelloro::Relaunch
