// The desktop entry that makes this app the handler of "pelloro-mac:" addresses, so the browser can
// hand a Google sign-in back to it: the browser asks the desktop for the scheme's handler, which
// starts the app with the address, and that start passes it to the copy that runs.
//
// The entry is the app's own desktop entry (it also lists the app among the desktop's applications),
// in the user's applications folder ($XDG_DATA_HOME/applications) under the app's identifier, with
// `Exec` naming the running executable (escaped as DesktopEntry.h does) followed by the address. A
// `MimeType=` line is not enough: GIO and xdg-mime look a scheme's handler up in the folder's
// mimeinfo.cache (or mimeapps.list), so the entry's id is put first on its type's line there too. The
// app keeps both current whenever it runs, so a copy that moved or updated is the one the browser
// starts, without taking the user's own choice of default from mimeapps.list.
//
//   SchemeHandlerEntry::keepCurrent(dataHome, executable);
//
// Reads and writes only the entry and the cache. Any thread.
#pragma once

#include "PelloroCore/ProductConfig.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pelloro::SchemeHandlerEntry {

// The app's icon in the icon theme: the app's identifier.
inline constexpr std::string_view iconName = product::bundleIdentifier;

// "x-scheme-handler/pelloro-mac"
inline constexpr std::string_view mimeType = "x-scheme-handler/pelloro-mac";

// $XDG_DATA_HOME/applications/com.pelloro.mac.desktop
std::filesystem::path path(const std::filesystem::path& dataHome);

// The whole entry that hands a "pelloro-mac:" address to `executable`; none when the path cannot be
// carried in an entry.
std::optional<std::string> entry(std::string_view executable);

// Writes the entry and its line in the folder's mimeinfo.cache unless they already hold exactly that;
// false (with the reason logged) when either could not be written.
bool keepCurrent(const std::filesystem::path& dataHome, std::string_view executable);

// Removes the entry and its id from the cache; what is not there is no failure.
void remove(const std::filesystem::path& dataHome);

} // namespace pelloro::SchemeHandlerEntry
