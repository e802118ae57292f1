// What makes a copy of the app installed on a Linux desktop: its desktop entry in the user's
// applications folder (in the application list, `Exec` at this copy, handler of pelloro-mac:
// addresses, registered in the folder's mimeinfo.cache) and its icon in the hicolor theme.
//
// The app keeps this current for the copy that runs, at every launch (so a moved or updated copy is
// the one the desktop starts), the move to Applications does it for the new copy before relaunching
// it, and `--install`/`--uninstall` of scripts/install do it from the command line.
//
//   DesktopInstall::keepCurrent(dataHome, executable, resources);
//
// Any thread.
#pragma once

#include <filesystem>
#include <optional>

namespace pelloro::DesktopInstall {

// The executable inside a "Pelloro.app" folder.
std::filesystem::path executable(const std::filesystem::path& bundle);
// The resources inside a "Pelloro.app" folder.
std::filesystem::path resources(const std::filesystem::path& bundle);

// Writes the entry, its handler line and the icon (from `resources`, when given) where they are not
// current; false when any of it failed (each failure is logged).
bool keepCurrent(const std::filesystem::path& dataHome, const std::filesystem::path& executable,
                 const std::optional<std::filesystem::path>& resources);

// Removes all of it; what is missing is no failure.
void remove(const std::filesystem::path& dataHome);

} // namespace pelloro::DesktopInstall
