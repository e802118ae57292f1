/*
 * Carries out `--install` or `--uninstall` through `DesktopInstall` and turns the outcome into a
 * message and an exit status. With neither flag it touches nothing and returns none, which lets
 * the caller go on.
 */
#include "Pelloro/Install/InstallCommand.h"

#include "Pelloro/Install/DesktopInstall.h"
#include "Pelloro/Install/SchemeHandlerEntry.h"

#include <algorithm>
#include <system_error>

namespace pelloro::InstallCommand {

namespace {

bool has(const std::vector<std::string>& arguments, std::string_view flag) {
    // The whole argument must match, so "--install=x" is not the flag.
    return std::ranges::any_of(arguments, [flag](const std::string& argument) { return argument == flag; });
}

} // namespace

std::optional<int> run(const std::vector<std::string>& arguments, const Places& places, std::ostream& out) {
    if (has(arguments, uninstallFlag)) {
        DesktopInstall::remove(places.dataHome);
        std::error_code ignored;
        std::filesystem::remove(places.autostartFile, ignored);
        out << "Pelloro is no longer in the desktop's applications.\n";
        return 0;
    }
    if (!has(arguments, installFlag))
        return std::nullopt;
    // False also when only one part failed; what was written by then stays.
    if (!DesktopInstall::keepCurrent(places.dataHome, places.executable, places.resources)) {
        out << "Pelloro could not be added to the desktop's applications (see the messages above).\n";
        return 1;
    }
    out << "Pelloro is in the desktop's applications: " << SchemeHandlerEntry::path(places.dataHome).string()
        << " starts " << places.executable.string() << "\n";
    return 0;
}

} // namespace pelloro::InstallCommand
