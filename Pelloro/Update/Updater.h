// The self-update controller, and the shared operations that the move to Applications and the
// self-update both use: running a tool, checking a copy's code signature, telling whether this copy
// updates itself, and relaunching after this process ends. Those use no updater state.
//
//   auto output = Updater::run("/usr/bin/bsdtar", {"-xf", archive, "-C", staging}); // off the main thread
//   Updater::verifySignature(staging / "Pelloro.app");                              // throws UpdateException
//   Updater::relaunch(newCopy, {"--show"}, false);                                   // then quit
#pragma once

#include "Pelloro/Shell/UpdateError.h"
#include "Platform/BundleSignature.h"
#include "Platform/ProcessRunner.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelloro {

class Updater {
public:
    // Runs `tool` (an absolute path) and answers its combined output. Throws ProcessError when it cannot
    // start and UpdateException (`tool`) when it ends with another status than 0. Blocks: call it off
    // the main thread.
    static std::string run(const std::string& tool, const std::vector<std::string>& arguments);
    static std::string run(ProcessRunner& runner, const std::string& tool,
                           const std::vector<std::string>& arguments);

    // Returns when the bundle at `app` is validly signed by the maker for this app; otherwise throws
    // UpdateException (`signature`) with the check's status and what failed.
    static void verifySignature(const std::filesystem::path& app);
    static void verifySignature(const std::filesystem::path& app,
                                const BundleSignature::Requirement& requirement);

    // Whether this copy updates itself: its bundle identifier is exactly the released app's.
    static bool enabled(const std::optional<std::string>& bundleIdentifier);

    // Starts a script that waits for this process to end and then starts the app at `app` (a
    // `Pelloro.app` folder) with `arguments`. Never throws: a failed start is reported. The caller quits
    // right after. `inBackground` is carried for the callers' sake; on Linux the `--background` argument
    // already keeps the new copy out of the way.
    static void relaunch(const std::filesystem::path& app, const std::vector<std::string>& arguments,
                         bool inBackground);
    static void relaunch(ProcessRunner& runner, const std::filesystem::path& app,
                         const std::vector<std::string>& arguments, long pid);

    // The script: it reads the app's folder as $0, the pid to wait for as $1 and the app's arguments
    // after them, so no path or argument is ever spliced into its text.
    static constexpr std::string_view relaunchScript =
        "app=$0; pid=$1; shift; "
        "while /bin/kill -0 \"$pid\" 2>/dev/null; do /bin/sleep 0.2; done; /bin/sleep 0.5; "
        "for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do "
        "if [ -x \"$app/Contents/MacOS/Pelloro\" ]; then "
        "\"$app/Contents/MacOS/Pelloro\" \"$@\" </dev/null >/dev/null 2>&1 & break; fi; "
        "/bin/sleep 1; done";

    // The arguments of "/bin/sh" that run the script for `app`, `pid` and `arguments`.
    static std::vector<std::string> relaunchCommand(const std::filesystem::path& app, long pid,
                                                    const std::vector<std::string>& arguments);
};

} // namespace pelloro
