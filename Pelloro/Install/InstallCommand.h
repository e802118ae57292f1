// The command-line install of a built copy, for scripts/install and scripts/uninstall: `--install`
// makes the copy that runs the one the desktop knows (DesktopInstall.h: entry, pelloro-mac: handler,
// icon, caches) and `--uninstall` takes all of that away again, with the open-at-login entry. Either
// takes the whole process, before anything of the app starts; both can run any number of times.
//
//   if (auto status = InstallCommand::run(arguments, places, std::cout)) return *status;
//
// Main thread, before the app starts.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace pelloro::InstallCommand {

inline constexpr std::string_view installFlag = "--install";
inline constexpr std::string_view uninstallFlag = "--uninstall";

struct Places {
    // The program that runs, which the entry starts.
    std::filesystem::path executable;
    // Its resources, where the icon comes from; none when there are none.
    std::optional<std::filesystem::path> resources;
    // $XDG_DATA_HOME.
    std::filesystem::path dataHome;
    // The open-at-login entry, which `--uninstall` removes too.
    std::filesystem::path autostartFile;
};

// The exit status of the command the arguments ask for (0 done, 1 failed), or none when they ask for
// neither. `--uninstall` wins over `--install`.
std::optional<int> run(const std::vector<std::string>& arguments, const Places& places, std::ostream& out);

} // namespace pelloro::InstallCommand
