// The desktop entry that makes this app the handler of "pelloro-mac:" addresses, so the browser can
// hand a Google sign-in back to it: the browser asks the desktop for the scheme's handler, which
// starts the app with the address, and that start passes it to the copy that runs.
//
// The entry is the app's own desktop entry (it also lists the app among the desktop's applications),
// in the user's applications folder ($XDG_DATA_HOME/applications) under the app's identifier, with
// `Exec` naming the running executable (escaped as DesktopEntry.h does) followed by the address. The
// app keeps it current whenever it runs from Applications, so a copy that moved or updated is the one
// the browser starts.
//
//   if (inApplications) SchemeHandlerEntry::keepCurrent(dataHome, executable);
//
// Reads and writes only the one file. Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pelloro::SchemeHandlerEntry {

// "x-scheme-handler/pelloro-mac"
inline constexpr std::string_view mimeType = "x-scheme-handler/pelloro-mac";

// $XDG_DATA_HOME/applications/com.pelloro.mac.desktop
std::filesystem::path path(const std::filesystem::path& dataHome);

// The whole entry that hands a "pelloro-mac:" address to `executable`; none when the path cannot be
// carried in an entry.
std::optional<std::string> entry(std::string_view executable);

// Writes the entry unless the file already holds exactly it; false (with the reason logged) when it
// could not be written.
bool keepCurrent(const std::filesystem::path& dataHome, std::string_view executable);

} // namespace pelloro::SchemeHandlerEntry
